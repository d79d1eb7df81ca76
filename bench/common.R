# Shared by every script under bench/: the command line, the timer, the row
# format, the table printer and the results files. Each script sources it
# first, wherever it is run from:
#
#   source(file.path(dirname(sub("^--file=", "", grep("^--file=",
#     commandArgs(FALSE), value = TRUE))), "common.R"))     # bench/*.R
#   ... "..", "common.R"))                                  # bench/micro/*.R
#
# Times are processor seconds of this process (user + system, every thread
# counted) beside the elapsed seconds: on a shared machine the elapsed time
# mostly measures the wait for a core, so compare processor times, taken
# side by side in one process.

#' Folder of the benchmarks (the folder holding this file).
bench_dir <- local({
  here <- sys.frame(1)$ofile
  if (is.null(here)) here <- "bench/common.R"
  dir <- normalizePath(dirname(here), mustWork = FALSE)
  function() dir
})

#' The script's positional command-line arguments, each converted to the
#' type of its default; `defaults` is a named list in command-line order.
#' Arguments of the form name=value set a default by name; a logical one may
#' also be switched on by its bare name (`Rscript bench/compare.R quick`).
bench_args <- function(defaults) {
  args <- commandArgs(trailingOnly = TRUE)
  named <- grepl("^[A-Za-z_][A-Za-z0-9_.]*=", args)
  convert <- function(value, key) {
    default <- defaults[[key]]
    if (is.null(default) || is.character(default)) return(value)
    if (is.logical(default)) return(identical(value, key) || isTRUE(as.logical(value)))
    if (length(default) > 1L || grepl(",", value)) {
      value <- strsplit(value, ",", fixed = TRUE)[[1]]
    }
    if (is.integer(default)) as.integer(value) else as.numeric(value)
  }
  out <- defaults
  positional <- args[!named]
  for (i in seq_len(min(length(positional), length(defaults)))) {
    out[[i]] <- convert(positional[i], names(defaults)[i])
  }
  for (a in args[named]) {
    key <- sub("=.*$", "", a)
    out[[key]] <- convert(sub("^[^=]*=", "", a), key)
  }
  out
}

bench_cpu <- function(t) t[["user.self"]] + t[["sys.self"]]

#' Runs `f()` `reps` times (after one untimed run if `warmup`) and returns
#' the medians of the processor and elapsed seconds and the last value.
bench_time <- function(f, reps = 1L, warmup = FALSE) {
  if (warmup) f()
  cpu <- elapsed <- numeric(reps)
  value <- NULL
  for (i in seq_len(reps)) {
    t <- system.time(value <- f())
    cpu[i] <- bench_cpu(t)
    elapsed[i] <- t[["elapsed"]]
  }
  list(value = value, cpu = stats::median(cpu), elapsed = stats::median(elapsed))
}

#' One run of an expression, timed as bench_time() times a function; the
#' expression is evaluated in the caller's frame, so its assignments land
#' there (a loop that fills a table, say).
bench_once <- function(expr) bench_time(function() expr)

#' Times the functions of the named list `fs` in turn, `reps` rounds (so a
#' change of the machine's load falls on all of them alike); a list of
#' bench_time() results, named as `fs`.
bench_alternate <- function(fs, reps = 3L, warmup = FALSE) {
  if (warmup) for (f in fs) f()
  cpu <- elapsed <- matrix(0, reps, length(fs))
  values <- vector("list", length(fs))
  for (i in seq_len(reps)) {
    for (j in seq_along(fs)) {
      t <- system.time(values[[j]] <- fs[[j]]())
      cpu[i, j] <- bench_cpu(t)
      elapsed[i, j] <- t[["elapsed"]]
    }
  }
  out <- lapply(seq_along(fs), function(j) {
    list(value = values[[j]], cpu = stats::median(cpu[, j]),
         elapsed = stats::median(elapsed[, j]))
  })
  stats::setNames(out, names(fs))
}

#' One row of a results table: what was measured (`task`), on what (`size`),
#' by whom (`method`), its times and its error; further named columns in `...`.
bench_row <- function(task, size = NA_character_, method = "varnex", cpu_s = NA_real_,
                      elapsed_s = NA_real_, error = NA_real_, unit = NA_character_, ...) {
  data.frame(task = task, size = as.character(size), method = method, cpu_s = cpu_s,
             elapsed_s = elapsed_s, error = error, unit = unit, ...,
             stringsAsFactors = FALSE, check.names = FALSE)
}

#' Binds a list of data frames whose columns may differ (missing ones are NA).
bench_bind <- function(rows) {
  if (is.data.frame(rows)) return(rows)
  rows <- Filter(Negate(is.null), rows)
  columns <- unique(unlist(lapply(rows, names)))
  do.call(rbind, lapply(rows, function(r) {
    for (k in setdiff(columns, names(r))) r[[k]] <- NA
    r[columns]
  }))
}

#' Prints a table of rows with a title, numbers to `digits` significant
#' digits, columns that are NA throughout left out; returns it invisibly.
bench_print <- function(rows, title = NULL, digits = 3) {
  table <- bench_bind(rows)
  keep <- vapply(table, function(col) !all(is.na(col)), logical(1))
  shown <- table[keep]
  numeric <- vapply(shown, is.double, logical(1))
  shown[numeric] <- lapply(shown[numeric], signif, digits)
  if (!is.null(title)) cat("\n", title, "\n\n", sep = "")
  old <- options(width = max(getOption("width"), 200))
  on.exit(options(old))
  print(shown, row.names = FALSE)
  invisible(table)
}

#' Writes a table to bench/results/<name>.csv, the files from which the
#' help pages' tables are generated.
bench_write <- function(rows, name) {
  dir <- file.path(bench_dir(), "results")
  dir.create(dir, showWarnings = FALSE)
  path <- file.path(dir, paste0(name, ".csv"))
  table <- bench_bind(rows)
  # Six digits: enough for any table, and files that do not churn in the
  # last bits when a benchmark is rerun.
  doubles <- vapply(table, is.double, logical(1))
  table[doubles] <- lapply(table[doubles], signif, 6)
  utils::write.csv(table, path, row.names = FALSE)
  cat("written:", path, "\n")
  invisible(path)
}

#' Runs `f` with the environment variables of the named character vector
#' `vars` set, restoring them afterwards.
bench_with_env <- function(vars, f) {
  old <- Sys.getenv(names(vars), unset = NA)
  on.exit({
    Sys.unsetenv(names(old)[is.na(old)])
    if (any(!is.na(old))) do.call(Sys.setenv, as.list(old[!is.na(old)]))
  })
  do.call(Sys.setenv, as.list(vars))
  f()
}

#' The path of the running script (for scripts that start themselves in
#' child processes).
bench_script <- function() {
  normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)[1]))
}
