# Runs on the workers of a future plan, checkpoints and resumption. Workers
# are R processes the tests start themselves (PSOCK clusters of future), with
# this session's library path, so they load the varnex under test.

dist_data <- local({
  set.seed(17)
  data <- matrix(rnorm(60 * 3), ncol = 3)
  x <- rbind(data[1:11, ], c(NA, 1, 1), data[12:16, ])
  list(x = x, data = data)
})

# Block functions of the three Monte Carlo depths (small settings) and of the
# spatial depth, as depth() builds them.
dist_blocks <- function(seed = 3) {
  data <- dist_data$data
  list(
    tukey = varnex:::monte_carlo_block(varnex:::tukey_depth_cpp, data,
                                       list(1e-3, 32L, 4L, 2L), varnex:::resolve_seed(seed)),
    projection = varnex:::monte_carlo_block(varnex:::projection_depth_cpp, data,
                                            list(1e-3, 32L, 4L, 2L), varnex:::resolve_seed(seed)),
    simplicial = varnex:::monte_carlo_block(varnex:::simplicial_depth_cpp, data,
                                            list(0.05, 16L, 2L, 4L), varnex:::resolve_seed(seed)),
    spatial = varnex:::exact_block(varnex:::spatial_depth_cpp, data)
  )
}

# One native call per function over all rows: the reference of every run.
dist_reference <- function(blocks) {
  x <- dist_data$x
  lapply(blocks, function(compute) {
    out <- varnex:::with_threads(1, compute(x, 0))
    out[!complete.cases(x)] <- NA
    out
  })
}

local_cluster <- function(workers = 2, envir = parent.frame()) {
  testthat::skip_on_cran()
  testthat::skip_if_not_installed("future")
  oplan <- future::plan(future::cluster, workers = workers)
  withr::defer(future::plan(oplan), envir = envir)
}

# Runs `code` counting the futures that carry the block function.
count_carried <- function(code) {
  counter <- new.env()
  counter$n <- 0L
  tracer <- bquote(if (carry) assign("n", get("n", .(counter)) + 1L, .(counter)))
  suppressMessages(trace("launch_block", where = asNamespace("varnex"), print = FALSE,
                         tracer = tracer))
  on.exit(suppressMessages(untrace("launch_block", where = asNamespace("varnex"))))
  value <- code
  list(value = value, carried = counter$n)
}

test_that("two cluster workers give the one-call results, with the data sent once per worker", {
  local_cluster(2)
  blocks <- dist_blocks()
  expected <- dist_reference(blocks)
  withr::local_options(varnex.future = TRUE, varnex.threads = 1, varnex.progress = FALSE)
  for (size in list(NULL, 1, 4)) {
    withr::local_options(varnex.block_size = size)
    run <- count_carried(lapply(blocks, function(compute) {
      varnex:::run_blocks(dist_data$x, compute)
    }))
    expect_identical(run$value, expected, info = format(size))
    # Each call's block function goes to each of the two workers once.
    expect_lte(run$carried, 2 * length(blocks))
  }
  # The block function is a global of the futures, so future's size limit
  # applies to the data cloud.
  withr::with_options(list(future.globals.maxSize = 1000), expect_error(
    varnex:::run_blocks(dist_data$x, blocks$spatial), "future.globals.maxSize", fixed = TRUE))
  # Through the user-facing functions too.
  expect_identical(depth_tukey(dist_data$x, dist_data$data, seed = 9, exact = FALSE),
                   withr::with_options(list(varnex.future = FALSE),
                                       depth_tukey(dist_data$x, dist_data$data, seed = 9,
                                                   exact = FALSE)))
  # The record is the session's: the seed it drew, which repeats the values
  # without the workers.
  project <- function(seed) {
    depth_projection(dist_data$x, dist_data$data, batch_size = 32, min_batches = 4,
                     search = "random", seed = seed)
  }
  d <- withr::with_seed(4, project(NULL))
  expect_identical(provenance(d)[c("engine", "draws")],
                   list(engine = "random", draws = c(128, 16000)))
  expect_identical(withr::with_options(list(varnex.future = FALSE), project(provenance(d)$seed)),
                   d)
})

test_that("a call estimated under a second stays in the session; a longer one goes to workers", {
  local_cluster(2)
  withr::local_options(varnex.future = NULL, varnex.progress = FALSE)
  where <- function(row_seconds) {
    compute <- function(rows, first_row) rep(Sys.getpid(), nrow(rows))
    attr(compute, "row_seconds") <- row_seconds
    compute
  }
  x <- matrix(0, 8, 2)
  expect_equal(varnex:::run_blocks(x, where(1e-4)), rep(Sys.getpid(), 8))
  # No estimate: stays here.
  expect_equal(varnex:::run_blocks(x, function(rows, first_row) rep(Sys.getpid(), nrow(rows))),
               rep(Sys.getpid(), 8))
  pids <- varnex:::run_blocks(x, where(10))
  expect_false(any(pids == Sys.getpid()))
  # A tiny depth call under the plan: the estimate keeps it here.
  expect_null(varnex:::distributed_target(dist_blocks()$tukey, nrow(dist_data$x)))
})

test_that("a worker killed mid-run: the block is retried and the plan works afterwards", {
  skip_on_os("windows")
  local_cluster(2)
  withr::local_options(varnex.future = TRUE, varnex.threads = 1, varnex.progress = FALSE,
                       varnex.block_size = 2)
  inner <- dist_blocks()$tukey
  expected <- dist_reference(list(inner))[[1]]
  flag <- withr::local_tempfile()
  # The worker that gets the block of rows 5 and 6 kills itself once.
  dying <- function(rows, first_row) {
    if (first_row == 4 && !file.exists(flag)) {
      file.create(flag)
      tools::pskill(Sys.getpid(), tools::SIGKILL)
    }
    inner(rows, first_row)
  }
  expect_identical(varnex:::run_blocks(dist_data$x, dying), expected)
  expect_true(file.exists(flag))
  expect_identical(varnex:::run_blocks(dist_data$x, inner), expected)

  # A block whose workers always die ends the run with the rows computed.
  always <- function(rows, first_row) {
    if (first_row == 4) tools::pskill(Sys.getpid(), tools::SIGKILL)
    inner(rows, first_row)
  }
  cnd <- expect_error(varnex:::run_blocks(dist_data$x, always), class = "varnex_error_worker")
  expect_false(any(cnd$done[5:6]))
  expect_true(any(cnd$done))
  expect_identical(cnd$values[cnd$done], expected[cnd$done])
})

test_that("a worker without varnex, or with another version, is a classed error naming it", {
  skip_on_cran()
  skip_if_not_installed("future")
  # A worker that sees only the libraries without varnex.
  hide <- quote({
    libs <- .libPaths()
    assign(".lib.loc", libs[!file.exists(file.path(libs, "varnex"))],
           envir = environment(.libPaths))
  })
  cl <- parallelly::makeClusterPSOCK(1, rscript_startup = hide, verbose = FALSE)
  withr::defer(parallel::stopCluster(cl))
  oplan <- future::plan(future::cluster, workers = cl)
  withr::defer(future::plan(oplan))
  withr::local_options(varnex.future = TRUE, varnex.progress = FALSE)
  expect_error(depth_spatial(dist_data$x, dist_data$data), "no varnex installed",
               class = "varnex_error_worker")
  # Another version, as that worker would answer.
  reply <- eval(varnex:::remote_block_expression, list(version = "0.0.1"))
  expect_error(varnex:::check_worker_reply(reply, "0.0.1"),
               sprintf("has varnex %s, but this session runs varnex 0.0.1",
                       packageVersion("varnex")),
               fixed = TRUE, class = "varnex_error_worker")
  expect_match(reply$worker, sprintf("(process %d)", Sys.getpid()), fixed = TRUE)
})

test_that("an interrupted run carries its rows and resumes from the checkpoint", {
  skip_if_not_installed("digest")
  folder <- withr::local_tempdir()
  withr::local_options(varnex.checkpoint = folder, varnex.block_size = 3,
                       varnex.progress = FALSE, varnex.future = FALSE)
  inner <- dist_blocks()$tukey
  expected <- dist_reference(list(inner))[[1]]
  # The block function is part of the checkpoint's key, so it keeps its
  # state (the rows it computed, whether to interrupt) in files.
  log <- withr::local_tempfile()
  stop_flag <- withr::local_tempfile(lines = "")
  make_compute <- function(inner, log, stop_flag) {
    function(rows, first_row) {
      if (first_row == 9 && file.exists(stop_flag)) {
        signalCondition(structure(class = c("interrupt", "condition"),
                                  list(message = "", call = NULL)))
      }
      cat(first_row + seq_len(nrow(rows)), file = log, sep = "\n", append = TRUE)
      inner(rows, first_row)
    }
  }
  computed <- function() {
    on.exit(unlink(log))
    if (file.exists(log)) as.integer(readLines(log)) else integer()
  }
  compute <- make_compute(inner, log, stop_flag)
  cnd <- tryCatch(varnex:::run_blocks(dist_data$x, compute), interrupt = identity)
  expect_s3_class(cnd, "varnex_interrupt")
  expect_identical(which(cnd$done), 1:9)
  expect_identical(cnd$values[1:9], expected[1:9])
  expect_match(conditionMessage(cnd), "9 rows were computed")
  # The next call computes only the rest and gives the full result.
  computed()
  unlink(stop_flag)
  expect_identical(varnex:::run_blocks(dist_data$x, compute), expected)
  expect_identical(computed(), c(10:11, 13:17))
  # All saved now: nothing is computed again. Other inputs use another
  # subfolder.
  expect_identical(varnex:::run_blocks(dist_data$x, compute), expected)
  expect_length(computed(), 0)
  other <- dist_blocks(seed = 4)$tukey
  expect_identical(varnex:::run_blocks(dist_data$x, other), dist_reference(list(other))[[1]])
  expect_length(list.dirs(folder, recursive = FALSE), 2)
  # A damaged block file is computed again.
  file <- file.path(folder, varnex:::run_hash(dist_data$x, compute), "rows-1-3.rds")
  expect_true(file.exists(file))
  writeLines("not a block", file)
  expect_identical(varnex:::run_blocks(dist_data$x, compute), expected)
  expect_identical(computed(), 1:3)

  for (bad in list(1, c("a", "b"), NA_character_, "")) {
    withr::with_options(list(varnex.checkpoint = bad), expect_error(
      depth_spatial(dist_data$x, dist_data$data), class = "varnex_error_option"))
  }
})

test_that("any rows computed alone, with their first row's seed, give the full run's values", {
  x <- dist_data$data[1:12, ]
  for (seed in c(5, 2^32 - 30000)) {
    full <- list(
      tukey = depth_tukey(x, dist_data$data, seed = seed, exact = FALSE, search = "random"),
      projection = depth_projection(x, dist_data$data, seed = seed, search = "random"),
      simplicial = depth_simplicial(x, dist_data$data, seed = seed, exact = FALSE),
      refined = depth_projection(x, dist_data$data, seed = seed, search = "refined")
    )
    for (range in list(1:3, 4:12, 7)) {
      part_seed <- seed + 10000 * (range[1] - 1)
      part <- list(
        tukey = depth_tukey(x[range, , drop = FALSE], dist_data$data, seed = part_seed,
                            exact = FALSE, search = "random"),
        projection = depth_projection(x[range, , drop = FALSE], dist_data$data, seed = part_seed,
                                      search = "random"),
        simplicial = depth_simplicial(x[range, , drop = FALSE], dist_data$data, seed = part_seed,
                                      exact = FALSE),
        # the refined search gives every row the same directions: same seed
        refined = depth_projection(x[range, , drop = FALSE], dist_data$data, seed = seed,
                                   search = "refined")
      )
      expect_identical(lapply(part, depth_values),
                       lapply(lapply(full, `[`, range), depth_values), info = paste(seed, range[1]))
    }
  }
})

test_that("progressr receives one signal per block, in the session and from workers", {
  skip_if_not_installed("progressr")
  count_updates <- function(code) {
    n <- 0L
    withCallingHandlers(code, progression = function(p) {
      if (identical(p$type, "update")) n <<- n + 1L
    })
    n
  }
  compute <- dist_blocks()$spatial
  # progressr signals only in interactive sessions unless told otherwise.
  withr::local_options(varnex.block_size = 4, varnex.future = FALSE, progressr.enable = TRUE)
  # 16 complete rows in runs of 11 and 5: blocks of 4, 4, 3, 4, 1.
  expect_identical(count_updates(varnex:::run_blocks(dist_data$x, compute)), 5L)
  withr::with_options(list(varnex.progress = FALSE), expect_identical(
    count_updates(varnex:::run_blocks(dist_data$x, compute)), 0L))
  local_cluster(2)
  withr::local_options(varnex.future = TRUE)
  expect_identical(count_updates(varnex:::run_blocks(dist_data$x, compute)), 5L)
})

test_that("threads: capped by the cores this process may use; scheduler jobs by their resources", {
  withr::local_options(varnex.threads = NULL)
  cases <- list(
    # mc.cores, strategy, workers, expected worker threads
    list(NULL, future::tweak(future::cluster, workers = 2), 2,
         max(1L, as.integer(parallelly::availableCores() %/% 2))),
    list(NULL, future::tweak(future::cluster, workers = 2), 1000, 1L)
  )
  if (requireNamespace("future.batchtools", quietly = TRUE)) {
    cases <- c(cases, list(
      list(NULL, future::tweak(future.batchtools::batchtools_slurm,
                               resources = list(ncpus = 3)), Inf, 3L),
      list(NULL, future::tweak(future.batchtools::batchtools_slurm), Inf, NULL)
    ))
  }
  for (case in cases) {
    expect_identical(varnex:::worker_threads(case[[3]], case[[2]]), case[[4]])
  }
  # mc.cores = 1 (as Slurm with one cpu per task makes availableCores()
  # answer) holds the session to one thread.
  seen <- NULL
  spy <- function(rows, first_row) {
    seen <<- Sys.getenv("RCPP_PARALLEL_NUM_THREADS")
    rep(0, nrow(rows))
  }
  with_envvars(c(RCPP_PARALLEL_NUM_THREADS = "", `_R_CHECK_LIMIT_CORES_` = ""),
               withr::with_options(list(mc.cores = 1, varnex.future = FALSE),
                                   varnex:::run_blocks(matrix(0, 2, 2), spy)))
  expect_identical(seen, if (RcppParallel::defaultNumThreads() > 1) "1" else "")
})

test_that("the batchtools recipe: jobs give the one-call results", {
  skip_on_cran()
  skip_if_not_installed("future.batchtools")
  withr::local_dir(withr::local_tempdir())
  oplan <- future::plan(future.batchtools::batchtools_local)
  withr::defer(future::plan(oplan))
  withr::local_options(varnex.future = TRUE, varnex.block_size = 8, varnex.threads = 1,
                       varnex.progress = FALSE)
  blocks <- dist_blocks()[c("tukey", "spatial")]
  expect_identical(lapply(blocks, function(compute) varnex:::run_blocks(dist_data$x, compute)),
                   dist_reference(blocks))
  # The scheduler reports one worker, yet a long run goes to it unasked.
  long <- function(rows, first_row) rep(0, nrow(rows))
  attr(long, "row_seconds") <- 10
  withr::local_options(varnex.future = NULL)
  expect_true(varnex:::distributed_target(long, 4)$scheduler)
  expect_null(varnex:::distributed_target(blocks$spatial, 4))
})
