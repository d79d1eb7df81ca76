# Long runs: the query rows are evaluated in blocks (one native call each),
# locally or on the workers of a future plan. The fixtures are in
# helper-blocks.R; that blocks of any size give one call's results is checked
# in test-independence.R.

# Evaluates `code` with the options `opts` set, restoring them afterwards.
withr_options <- function(opts, code) {
  old <- options(opts)
  on.exit(options(old))
  code
}

test_that("a query of missing rows only still runs the checks of the data", {
  x <- matrix(NA_real_, 2, 4)
  expect_identical(depth_values(depth_tukey(x, iris[, 1:4], seed = 1)), c(NA_real_, NA_real_))
  expect_error(depth_tukey(x, iris[1:3, 1:4], seed = 1), "needs at least 5",
               class = "varnex_error_dimension")
})

test_that("the thread option applies during a call only", {
  old <- Sys.getenv("RCPP_PARALLEL_NUM_THREADS", unset = NA)
  on.exit(if (is.na(old)) Sys.unsetenv("RCPP_PARALLEL_NUM_THREADS") else
    Sys.setenv(RCPP_PARALLEL_NUM_THREADS = old))
  seen <- NULL
  spy <- function(rows, first_row) {
    seen <<- c(seen, Sys.getenv("RCPP_PARALLEL_NUM_THREADS"))
    rep(0, nrow(rows))
  }
  for (before in list(NA_character_, "2")) {
    if (is.na(before)) Sys.unsetenv("RCPP_PARALLEL_NUM_THREADS") else
      Sys.setenv(RCPP_PARALLEL_NUM_THREADS = before)
    seen <- NULL
    withr_options(list(varnex.threads = 1, varnex.block_size = 2),
                  varnex:::run_blocks(matrix(0, 5, 2), spy))
    expect_identical(seen, rep("1", 3))
    expect_identical(Sys.getenv("RCPP_PARALLEL_NUM_THREADS", unset = NA), before)
    # Restored also when a block fails.
    failing <- function(rows, first_row) stop("boom")
    withr_options(list(varnex.threads = 1),
                  expect_error(varnex:::run_blocks(matrix(0, 5, 2), failing), "boom"))
    expect_identical(Sys.getenv("RCPP_PARALLEL_NUM_THREADS", unset = NA), before)
  }
})

test_that("bad option values are classed errors", {
  cases <- list(
    list(varnex.block_size = 0),
    list(varnex.block_size = "10"),
    list(varnex.threads = 0),
    list(varnex.threads = 1.5),
    list(varnex.threads = 1025),
    list(varnex.threads = .Machine$integer.max),
    list(varnex.threads = 1e7),
    list(varnex.threads = Inf),
    list(varnex.threads = NA_integer_),
    list(varnex.threads = c(1, 2)),
    list(varnex.block_size = 2^31),
    list(varnex.block_size = -1),
    list(varnex.future = "yes")
  )
  for (opts in cases) {
    withr_options(opts, expect_error(depth_tukey(iris[1:3, 1:4], iris[, 1:4], seed = 1),
                                     class = "varnex_error_option", info = names(opts)))
  }
})

test_that("a multisession plan gives the sequential results and limits worker threads", {
  skip_if_not_installed("future")
  skip_if_not_installed("future.apply")
  sequential <- list(
    tukey = blocks_call("tukey", 11),
    simplicial = blocks_call("simplicial", 11),
    # Batches above 64 are repeatable with one thread, here and on the workers.
    projection_128 = withr_options(list(varnex.threads = 1),
                                   depth_projection(blocks_data$x, blocks_data$data,
                                                    batch_size = 128, seed = 11)),
    spatial = withr_options(list(varnex.threads = 1),
                            depth_spatial(blocks_data$x, blocks_data$data))
  )
  oplan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(oplan), add = TRUE)
  # These runs are short enough to stay in the session unless told otherwise.
  old_future <- options(varnex.future = TRUE)
  on.exit(options(old_future), add = TRUE)
  distributed <- list(
    tukey = blocks_call("tukey", 11),
    simplicial = withr_options(list(varnex.block_size = 1), blocks_call("simplicial", 11)),
    projection_128 = withr_options(list(varnex.threads = 1),
                                   depth_projection(blocks_data$x, blocks_data$data,
                                                    batch_size = 128, seed = 11)),
    spatial = withr_options(list(varnex.threads = 1),
                            depth_spatial(blocks_data$x, blocks_data$data))
  )
  expect_identical(distributed, sequential)

  # The workers run each block with their own thread limit; this session's
  # setting is left alone.
  before <- Sys.getenv("RCPP_PARALLEL_NUM_THREADS", unset = NA)
  threads_seen <- function(rows, first_row) {
    rep(as.numeric(Sys.getenv("RCPP_PARALLEL_NUM_THREADS", "-1")), nrow(rows))
  }
  expected <- max(1, floor(future::availableCores() / future::nbrOfWorkers()))
  expect_identical(varnex:::run_blocks(matrix(0, 6, 2), threads_seen), rep(expected, 6))
  # The option, capped at the worker's cores.
  expect_identical(withr_options(list(varnex.threads = 3),
                                 varnex:::run_blocks(matrix(0, 6, 2), threads_seen)),
                   rep(min(3, RcppParallel::defaultNumThreads()), 6))
  expect_identical(Sys.getenv("RCPP_PARALLEL_NUM_THREADS", unset = NA), before)

  # An error raised on a worker reaches the user with its class and message.
  failing <- function(rows, first_row) {
    varnex:::abort_varnex("refused on a worker", "varnex_error_value")
  }
  expect_error(varnex:::run_blocks(matrix(0, 6, 2), failing), "refused on a worker",
               class = "varnex_error_value")
})

test_that("an interrupt between blocks stops a long run at once", {
  skip_on_cran()
  skip_on_os("windows")
  dir <- tempfile("interrupt")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  files <- file.path(dir, c("pid", "outcome", "child.R"))
  # Many rows, each quick: without a check between blocks R notices an
  # interrupt only after seconds of such calls.
  writeLines(c(
    "library(varnex)",
    "set.seed(1)",
    "data <- matrix(rnorm(2000), ncol = 2)",
    "options(varnex.progress = FALSE)",
    sprintf("writeLines(as.character(Sys.getpid()), '%s')", files[1]),
    "outcome <- tryCatch({",
    "  depth_tukey(data[rep(1:50, 4000), ], data, seed = 1, exact = FALSE)",
    "  'finished'",
    "}, interrupt = function(e) 'interrupted')",
    sprintf("writeLines(outcome, '%s')", files[2])
  ), files[3])
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  system2(file.path(R.home("bin"), "Rscript"), shQuote(files[3]), wait = FALSE,
          env = paste0("R_LIBS=", shQuote(libs)), stdout = FALSE, stderr = FALSE)
  waited <- 0
  while (!file.exists(files[1]) && waited < 60) {
    Sys.sleep(0.1)
    waited <- waited + 0.1
  }
  skip_if_not(file.exists(files[1]), "the child R process did not start")
  Sys.sleep(2) # into the run: the package loaded, blocks under way
  pid <- as.integer(readLines(files[1]))
  tools::pskill(pid, tools::SIGINT)
  signalled <- Sys.time()
  while (!file.exists(files[2]) && Sys.time() - signalled < 15) Sys.sleep(0.05)
  took <- as.double(Sys.time() - signalled, units = "secs")
  if (!file.exists(files[2])) tools::pskill(pid, tools::SIGKILL)
  expect_true(file.exists(files[2]))
  expect_identical(readLines(files[2]), "interrupted")
  expect_lt(took, 2)
})

test_that("thread counts are capped at the cores, and at two under R CMD check", {
  cores <- RcppParallel::defaultNumThreads()
  seen_under <- function(opts, env) {
    seen <- NULL
    spy <- function(rows, first_row) {
      seen <<- c(seen, Sys.getenv("RCPP_PARALLEL_NUM_THREADS", unset = NA))
      rep(0, nrow(rows))
    }
    with_envvars(env, withr_options(c(opts, varnex.block_size = 5),
                                    varnex:::run_blocks(matrix(0, 5, 2), spy)))
    seen
  }
  unset <- c(RCPP_PARALLEL_NUM_THREADS = "", `_R_CHECK_LIMIT_CORES_` = "")
  cases <- list(
    # option, environment, threads seen by the native call
    list(list(varnex.threads = 1024), unset, as.character(cores)),
    list(list(varnex.threads = 1), unset, "1"),
    list(list(varnex.threads = NULL), unset, ""),
    list(list(varnex.threads = NULL), c(RCPP_PARALLEL_NUM_THREADS = "100000"),
         as.character(cores)),
    list(list(varnex.threads = NULL), c(RCPP_PARALLEL_NUM_THREADS = "1"), "1"),
    list(list(varnex.threads = NULL), c(`_R_CHECK_LIMIT_CORES_` = "TRUE",
                                        RCPP_PARALLEL_NUM_THREADS = ""),
         as.character(min(2, cores))),
    list(list(varnex.threads = 64), c(`_R_CHECK_LIMIT_CORES_` = "warn"),
         as.character(min(2, cores))),
    list(list(varnex.threads = 1), c(`_R_CHECK_LIMIT_CORES_` = "TRUE"), "1"),
    list(list(varnex.threads = 64), c(`_R_CHECK_LIMIT_CORES_` = "false"),
         as.character(cores))
  )
  for (case in cases) {
    env <- c(unset[setdiff(names(unset), names(case[[2]]))], case[[2]])
    expect_identical(seen_under(case[[1]], env), case[[3]],
                     info = paste(deparse(case[[1]]), deparse(case[[2]])))
  }
})

test_that("the progress bar is erased before an error or interrupt is reported", {
  # An interrupt condition as R signals one on Ctrl-C.
  interrupt <- function() {
    signalCondition(structure(class = c("interrupt", "condition"),
                              list(message = "", call = NULL)))
  }
  # The outer calling handler stands for R's top level, which prints its
  # newline or message before the frames unwind.
  report <- function(cnd) message("<reported>")
  run_until <- function(signal) {
    compute <- function(rows, first_row) {
      if (first_row >= 3) {
        # Draw the bar now (cli otherwise waits for its timer); the caller's
        # frame is the one the bar belongs to.
        cli::cli_progress_update(inc = 0, force = TRUE, .envir = parent.frame())
        signal()
      }
      rep(0, nrow(rows))
    }
    withr_options(list(varnex.progress = TRUE, cli.progress_show_after = 0,
                       cli.dynamic = TRUE, cli.ansi = FALSE, varnex.block_size = 1,
                       varnex.future = FALSE), {
      capture.output(type = "message", invisible(tryCatch(
        withCallingHandlers(varnex:::run_blocks(matrix(0, 8, 2), compute),
                            error = report, interrupt = report),
        error = function(e) NULL, interrupt = function(e) NULL
      )))
    })
  }
  for (signal in list(function() stop("boom"), interrupt)) {
    out <- paste(run_until(signal), collapse = "\n")
    expect_match(out, "Computing depth", fixed = TRUE)
    # The last thing before the report is the erased line.
    expect_match(out, "\r +\r<reported>$")
  }
  expect_identical(cli::cli_progress_num(), 0L)
})
