# Checkpoints of long runs. With the option varnex.checkpoint set to a
# folder, every finished block is saved there, under a subfolder named by a
# hash of the run's inputs (query rows, block function with its data,
# notion, settings and seed, package version); a later call with the same
# inputs reads the saved blocks and computes only the rest. That is sound
# because a row's value does not depend on the rows computed with it.

# The subfolder of the checkpoint folder for this run, or NULL when the
# option is unset.
open_checkpoint <- function(x, compute) {
  folder <- getOption("varnex.checkpoint")
  if (is.null(folder)) {
    return(NULL)
  }
  if (!is_scalar(folder, is.character) || !nzchar(folder)) {
    abort_varnex("Option `varnex.checkpoint` must be NULL or the path of a folder.",
                 "varnex_error_option")
  }
  if (!requireNamespace("digest", quietly = TRUE)) {
    abort_varnex("Option `varnex.checkpoint` needs the package digest.", "varnex_error_option")
  }
  # The name is the hexadecimal hash alone, so paths stay inside `folder`.
  path <- file.path(folder, run_hash(x, compute))
  if (!dir.exists(path) && !dir.create(path, recursive = TRUE, showWarnings = FALSE)) {
    abort_varnex(sprintf("Cannot create the checkpoint folder '%s'.", path),
                 "varnex_error_option")
  }
  path
}

# A hash of everything that fixes the values of a run. The block function is
# hashed by its code and the objects of its environment (data, settings,
# seed, routine), not as a closure, whose serialization changes once R
# compiles it.
run_hash <- function(x, compute) {
  env <- environment(compute)
  digest::digest(list(
    version = as.character(utils::packageVersion("varnex")),
    x = unname(x),
    code = deparse(compute),
    objects = mget(sort(ls(env, all.names = TRUE)), envir = env)
  ), algo = "sha256")
}

# The saved blocks of a run: the rows (of 1..n) and their values. A file that
# cannot be read (e.g. cut short by a crash) is ignored and computed again.
read_checkpoint <- function(path, n) {
  files <- list.files(path, pattern = "^rows-[0-9]+-[0-9]+\\.rds$", full.names = TRUE)
  blocks <- lapply(files, function(f) tryCatch(readRDS(f), error = function(e) NULL))
  blocks <- Filter(function(b) {
    is.list(b) && is.numeric(b$rows) && is.numeric(b$values) &&
      length(b$rows) == length(b$values) && all(b$rows >= 1 & b$rows <= n)
  }, blocks)
  list(rows = unlist(lapply(blocks, `[[`, "rows")),
       values = unlist(lapply(blocks, `[[`, "values")))
}

# Saves one block. It is written to a temporary file in the same folder and
# then renamed, so that no reader ever sees half a block.
write_checkpoint <- function(path, rows, values) {
  file <- file.path(path, sprintf("rows-%.0f-%.0f.rds", rows[1L], rows[length(rows)]))
  partial <- tempfile("partial-", tmpdir = path)
  saveRDS(list(rows = rows, values = values), partial)
  if (!file.rename(partial, file)) {
    unlink(partial)
  }
  invisible()
}

# A key naming the block function of one call on the workers: unique to this
# session and call, without hashing the data.
call_key <- local({
  count <- 0
  function(compute) {
    count <<- count + 1
    sprintf("%s-%d-%.0f-%s", Sys.info()[["nodename"]], Sys.getpid(), count,
            format(Sys.time(), "%Y%m%d%H%M%OS6"))
  }
})
