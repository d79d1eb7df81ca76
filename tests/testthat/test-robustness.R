# Robustness of the native routines: thread settings that used to crash R,
# memory bounded by the work done, interrupts, lost chunks of a parallel
# loop, Eigen's threads, and a sweep of hostile arguments. Most of these run
# in child R processes, so that a crash shows as an exit status instead of
# ending the test run.

rscript <- function() file.path(R.home("bin"), "Rscript")

# Environment of a child R process: this session's library paths plus `vars`.
child_env <- function(vars = character()) {
  c(paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep)),
    if (length(vars)) paste0(names(vars), "=", vars))
}

# Runs `code` (a character vector of R lines) in a child Rscript with the
# environment variables `vars`; returns its exit status, stdout and stderr.
run_child <- function(code, vars = character(), timeout = 120) {
  script <- tempfile(fileext = ".R")
  out <- tempfile()
  err <- tempfile()
  on.exit(unlink(c(script, out, err)))
  writeLines(code, script)
  status <- system2(rscript(), c("--vanilla", shQuote(script)), stdout = out, stderr = err,
                    env = child_env(vars), timeout = timeout)
  list(status = status, out = readLines(out), err = readLines(err))
}

# Starts `code` in a child Rscript on two threads, without waiting for it.
# The child writes progress lines to the file `progress`, the first one
# "pid <its pid>". Returns a reader of those lines and the pid; the child is
# killed and the files removed when the calling test ends.
start_reporting_child <- function(code, progress, env = parent.frame()) {
  script <- tempfile(fileext = ".R")
  writeLines(code, script)
  withr::defer(unlink(c(script, progress)), envir = env)
  system2(rscript(), c("--vanilla", shQuote(script)), stdout = FALSE, stderr = FALSE,
          env = child_env(c(RCPP_PARALLEL_NUM_THREADS = "2")), wait = FALSE)
  lines <- function() if (file.exists(progress)) readLines(progress) else character()
  testthat::expect_true(wait_for(function() any(startsWith(lines(), "pid")), 60))
  pid <- as.integer(strsplit(lines()[1], " ")[[1]][2])
  withr::defer(tools::pskill(pid, tools::SIGKILL), envir = env)
  list(lines = lines, pid = pid)
}

# The first lines of a reporting child's script: the package, and `say()`,
# which appends a line to the progress file the parent reads.
child_preamble <- function(progress) {
  c("suppressMessages(library(varnex))",
    sprintf("progress <- '%s'", progress),
    "say <- function(...) cat(paste(...), '\\n', file = progress, append = TRUE, sep = '')")
}

# Waits until `cond()` is true, for at most `timeout` seconds.
wait_for <- function(cond, timeout) {
  deadline <- Sys.time() + timeout
  while (!cond()) {
    if (Sys.time() > deadline) return(FALSE)
    Sys.sleep(0.05)
  }
  TRUE
}

# Interrupts a reporting child once it has started each case in turn: the
# case must end "interrupted" within `limit` seconds, and the child then
# computes what it computed before (its own check, reported as TRUE).
interrupt_each <- function(child, cases, pause, limit) {
  for (case in cases) {
    started <- function() paste("start", case) %in% child$lines()
    testthat::expect_true(wait_for(started, 60), info = case)
    Sys.sleep(pause)
    sent <- Sys.time()
    tools::pskill(child$pid, tools::SIGINT)
    ended <- function() any(startsWith(child$lines(), paste("end", case)))
    testthat::expect_true(wait_for(ended, 20), info = case)
    testthat::expect_lt(as.numeric(difftime(Sys.time(), sent, units = "secs")), limit)
    testthat::expect_identical(grep(paste("end", case), child$lines(), value = TRUE),
                               paste("end", case, "interrupted TRUE"), info = case)
  }
  testthat::expect_true(wait_for(function() "all done" %in% child$lines(), 30))
}

test_that("absurd thread counts neither crash R nor make TBB print", {
  skip_on_cran()
  skip_on_os("windows")
  code <- c(
    "suppressMessages(library(varnex))",
    "X <- as.matrix(iris[, 1:4])",
    "t1 <- .Call('_varnex_tukey_depth_cpp', X[1:2, ], X, 0.1, 64L, 2L, 2L, 1L, PACKAGE = 'varnex')",
    "t2 <- depth_tukey(X[1, , drop = FALSE], X, seed = 1)",
    "s <- depth_spatial(X[1:3, ], X)",
    "cat(all(c(t1, t2, s) >= 0 & c(t1, t2, s) <= 1), '\\n')"
  )
  # Counts above the machine's (the warning case), far above it (the exit
  # crash), and beyond what TBB can set up (the crash in its arena).
  for (threads in c("64", "100000", "10000000", "2147483647", "99999999999")) {
    res <- run_child(code, c(RCPP_PARALLEL_NUM_THREADS = threads))
    expect_identical(res$status, 0L, info = threads)
    expect_identical(res$err, character(), info = threads)
    expect_identical(trimws(res$out), "TRUE", info = threads)
  }
  # The same through the package option, at the largest count it accepts.
  res <- run_child(c("options(varnex.threads = 1024)", code))
  expect_identical(res$status, 0L)
  expect_identical(res$err, character())
})

test_that("a huge batch does not allocate per index", {
  skip_on_cran()
  skip_if_not(file.exists("/proc/self/status"), "needs /proc")
  started <- tempfile()
  code <- c(
    "suppressMessages(library(varnex))",
    "X <- as.matrix(iris[, 1:4])",
    sprintf("writeLines(as.character(Sys.getpid()), '%s')", started),
    ".Call('_varnex_tukey_depth_cpp', X[1, , drop = FALSE], X, 0.1, .Machine$integer.max,",
    "      1L, 2L, 1L, PACKAGE = 'varnex')"
  )
  script <- tempfile(fileext = ".R")
  writeLines(code, script)
  on.exit(unlink(c(script, started)))
  system2(rscript(), c("--vanilla", shQuote(script)), stdout = FALSE, stderr = FALSE,
          env = child_env(), wait = FALSE)
  expect_true(wait_for(function() file.exists(started) && length(readLines(started)) == 1,
                       60))
  pid <- as.integer(readLines(started))
  Sys.sleep(3)
  status <- readLines(sprintf("/proc/%d/status", pid))
  tools::pskill(pid, tools::SIGKILL)
  peak_kb <- as.numeric(sub("[^0-9]*([0-9]+).*", "\\1", grep("^VmHWM", status, value = TRUE)))
  # Slots for 2^31 indices would take tens of gigabytes.
  expect_lt(peak_kb, 1024 * 1024)
})

test_that("long runs stop at an interrupt, release everything and the next call works", {
  skip_on_cran()
  skip_on_os("windows")
  progress <- tempfile()
  # Each call would run for hours; the child announces each one, the parent
  # interrupts it, the child records how it ended and runs a normal call.
  code <- c(
    child_preamble(progress),
    "X <- as.matrix(iris[, 1:4]); x1 <- X[1, , drop = FALSE]",
    "big <- .Machine$integer.max",
    "Y <- matrix(rnorm(4e5), ncol = 2); Q <- Y[rep(1:5, 1e4), ]",
    "calls <- list(",
    "  tukey = function() .Call('_varnex_tukey_depth_cpp', x1, X, 0.1, 8L, big, 2L, 1L,",
    "                           PACKAGE = 'varnex'),",
    "  projection = function() .Call('_varnex_projection_depth_cpp', x1, X, 0.1, 8L, big, 2L, 1L,",
    "                                PACKAGE = 'varnex'),",
    "  simplicial = function() .Call('_varnex_simplicial_depth_cpp', x1, X, 0.01, 8L, big, big,",
    "                                1L, PACKAGE = 'varnex'),",
    "  spatial = function() .Call('_varnex_spatial_depth_cpp', Q, Y, PACKAGE = 'varnex'))",
    "say('pid', Sys.getpid())",
    "for (nm in names(calls)) {",
    "  say('start', nm)",
    "  t0 <- Sys.time()",
    "  how <- tryCatch({ calls[[nm]](); 'finished' }, interrupt = function(e) 'interrupted',",
    "                  error = function(e) conditionMessage(e))",
    "  ok <- tryCatch(depth_spatial(X[1:2, ], X)[1] > 0, error = function(e) FALSE)",
    "  say('end', nm, how, ok)",
    "}",
    "say('all done')"
  )
  # About a second at most on an idle machine; generous under load.
  interrupt_each(start_reporting_child(code, progress),
                 c("tukey", "projection", "simplicial", "spatial"), pause = 1, limit = 20)
})

test_that("one huge batch stops at an interrupt under both back ends", {
  skip_on_cran()
  skip_on_os("windows")
  progress <- tempfile()
  # A batch of 2^28 draws runs for minutes; the threads stop between draws
  # once the calling thread has seen the interrupt. Afterwards the same
  # process computes exactly what it computed before.
  code <- c(
    child_preamble(progress),
    "X <- as.matrix(iris[, 1:4]); x1 <- X[1, , drop = FALSE]; huge <- as.integer(2^28)",
    "calls <- list(",
    "  tukey = function() .Call('_varnex_tukey_depth_cpp', x1, X, 0.1, huge, 1L, 1L, 1L,",
    "                           PACKAGE = 'varnex'),",
    "  projection = function() .Call('_varnex_projection_depth_cpp', x1, X, 0.1, huge, 1L, 1L, 1L,",
    "                                PACKAGE = 'varnex'),",
    "  simplicial = function() depth_simplicial(x1, X, batch_size = huge, min_batches = 1,",
    "                                           max_batches = 1, exact = FALSE, seed = 1))",
    "check <- function() depth_tukey(X[1:5, ], X, seed = 1, exact = FALSE)",
    "backends <- c('tbb', 'tinythread')",
    "expected <- lapply(setNames(backends, backends), function(b) {",
    "  Sys.setenv(RCPP_PARALLEL_BACKEND = b); check() })",
    "say('pid', Sys.getpid())",
    "for (b in backends) for (nm in names(calls)) {",
    "  if (b == 'tinythread' && nm == 'projection') next",
    "  Sys.setenv(RCPP_PARALLEL_BACKEND = b)",
    "  say('start', b, nm)",
    "  how <- tryCatch({ calls[[nm]](); 'finished' }, interrupt = function(e) 'interrupted',",
    "                  error = function(e) conditionMessage(e))",
    "  say('end', b, nm, how, identical(check(), expected[[b]]))",
    "}",
    "say('all done')"
  )
  # Well within a second on an idle machine (bench/micro/bench-interrupt.R);
  # generous under load, and far below the minutes the batch would take.
  interrupt_each(start_reporting_child(code, progress),
                 c("tbb tukey", "tbb projection", "tbb simplicial", "tinythread tukey",
                   "tinythread simplicial"), pause = 0.5, limit = 10)
})

test_that("a lost chunk of a parallel loop is an error, for every depth", {
  skip_on_cran()
  env <- compile_against_sources(test_path("cpp/loop_check.cpp"), "@VARNEX_SRC@",
                                 "../../src")
  if (is.null(env)) skip("package sources not at hand")
  iris4 <- as.matrix(iris[, 1:4])
  q <- iris4[c(1, 60), ]
  installed <- list(
    tukey = function() native_tukey(q, iris4, 0.1, 16L, 3L, 2L, 1L),
    projection = function() native_projection(q, iris4, 0.1, 16L, 3L, 2L, 1L),
    simplicial = function() native_simplicial(q, iris4, 0.1, 16L, 3L, 5L, 1L),
    spatial = function() native_spatial(q, iris4)
  )
  lost <- "parallel loop processed"
  for (backend in c("tbb", "tinythread")) {
    with_parallel_env(backend, 2, {
      for (depth in c("tukey", "projection", "simplicial", "spatial")) {
        info <- paste(backend, depth)
        # Nothing skipped: the harness computes what the package computes.
        # Spatial sums over TBB's chunks, whose division can vary from run to
        # run with two threads, may differ in the last bit.
        if (depth == "spatial" && backend == "tbb") {
          expect_equal(env$depth_skipping(depth, q, iris4, -1), installed[[depth]](),
                       tolerance = 1e-13, info = info)
        } else {
          expect_identical(env$depth_skipping(depth, q, iris4, -1), installed[[depth]](),
                           info = info)
        }
        # Skip the chunk holding index 5 (an index of every loop here).
        expect_error(env$depth_skipping(depth, q, iris4, 5), lost, info = info)
      }
    })
  }
})

test_that("a process forked after a Mahalanobis depth computes instead of hanging", {
  skip_on_cran()
  skip_on_os("windows")
  # At n = 1000, d = 10 a threaded matrix product would start threads in the
  # parent that the forked children wait for for ever. The children are
  # collected with a deadline and killed after it, so that a regression
  # leaves no process behind.
  code <- c(
    "suppressMessages(library(varnex))",
    "set.seed(1); X <- matrix(rnorm(1e4), ncol = 10)",
    "tasks <- function() length(list.files('/proc/self/task'))",
    "before <- tasks()",
    "invisible(depth_mahalanobis(X))",
    "cat('threads', tasks() - before, '\\n')",
    "expected <- depth_outliers(X)",
    "jobs <- lapply(1:2, function(i) parallel::mcparallel(depth_outliers(X)))",
    "got <- list(); deadline <- Sys.time() + 30",
    "while (length(got) < 2 && Sys.time() < deadline) {",
    "  got <- c(got, parallel::mccollect(jobs, wait = FALSE, timeout = 0.5))",
    "}",
    "for (j in jobs) tools::pskill(j$pid, tools::SIGKILL)",
    "cat('children', length(got), all(vapply(got, identical, TRUE, expected)), '\\n')"
  )
  res <- run_child(code, c(OMP_NUM_THREADS = "4"), timeout = 90)
  expect_identical(res$status, 0L)
  if (file.exists("/proc/self/task")) expect_true("threads 0" %in% trimws(res$out))
  expect_true("children 2 TRUE" %in% trimws(res$out))
})

test_that("hostile arguments give R errors or values, never a crash, and change no input", {
  skip_on_cran()
  sweep <- test_path("sweep/hostile-sweep.R")
  skip_if_not(file.exists(sweep), "sweep script not at hand")
  res <- run_child(readLines(sweep), timeout = 600)
  expect_identical(res$status, 0L)
  expect_identical(res$err, character())
  # The script ends with a line per kind of finding.
  expect_true(any(grepl("^cases [0-9]+$", res$out)))
  expect_identical(grep("^modified", res$out, value = TRUE), character())
})
