# Results that must not depend on the thread count, the parallel back end or
# the division of the query rows into blocks, notion by notion. Fixtures are
# small; the block fixtures are in helper-blocks.R.

cloud <- direction_cloud()
tiny_data <- cloud$data
tiny_x <- cloud$x

test_that("with the default back end batches of up to 64 do not depend on the thread count", {
  # TBB splits such batches into single-index chunks: index j of a batch
  # comes from the engine seeded with batch seed + j, so every thread count
  # draws what the reference draws. `want` NULL: compared across the thread
  # counts only.
  direction_case <- function(notion) {
    list(notion = notion, x = tiny_x, data = tiny_data, args = list(0.2, 4L, 2L, 1L, 5L),
         want = ref_depth(notion, tiny_x, tiny_data, tol = 0.2, batch_size = 4L,
                          min_batches = 2L, patience = 1L, seed = 5, chunking = "single"),
         tolerance = 1e-12)
  }
  cases <- list(
    direction_case("tukey"),
    direction_case("projection"),
    list(notion = "simplicial", x = sd_query[1:3, ], data = sd_data,
         args = list(0.02, 6L, 2L, 2L, -5L),
         want = ref_simplicial(sd_query[1:3, ], sd_data, 0.02, 6L, 2L, 2L, -5,
                               chunks = "index")),
    list(notion = "simplicial", x = sd_query, data = sd_data,
         args = list(0.05, 64L, 3L, 3L, 9L), want = NULL)
  )
  for (case in cases) {
    got <- lapply(c("1", "2"), function(threads) {
      with_parallel_env("tbb", threads,
                        do.call(native_sampled(case$notion),
                                c(list(case$x, case$data), case$args)))
    })
    if (is.null(case$want)) {
      expect_identical(got[[2]], got[[1]], info = case$notion)
      next
    }
    for (i in 1:2) {
      info <- paste(case$notion, i, "threads")
      if (is.null(case$tolerance)) {
        expect_identical(got[[i]], case$want, info = info)
      } else {
        expect_equal(got[[i]], case$want, tolerance = case$tolerance, info = info)
      }
    }
  }
  # Through the R functions, with their default settings.
  set.seed(3)
  x <- matrix(rnorm(40), 20)
  data <- matrix(rnorm(400), 200)
  for (notion in c("tukey", "projection")) {
    by_r <- function(...) {
      if (notion == "tukey") depth_tukey(..., exact = FALSE) else depth_projection(...)
    }
    one <- with_parallel_env("tbb", "1", by_r(x, data, seed = 8))
    two <- with_parallel_env("tbb", "2", by_r(x, data, seed = 8))
    expect_identical(one, two, info = notion)
    expect_identical(by_r(x, data, seed = 8), one, info = notion)
    # seed = NULL draws from R's generator, so set.seed() repeats a call.
    set.seed(11)
    a <- by_r(x, data)
    set.seed(11)
    expect_identical(by_r(x, data), a, info = notion)
  }
})

test_that("thread counts within the machine's give the results they always gave", {
  # Values computed under the defaults, 1 and 2 threads agree with the
  # automatic count on a two-core machine, and beyond it nothing changes
  # but the count that TBB actually grants.
  iris4 <- as.matrix(iris[, 1:4])
  q <- iris4[c(1, 77), ]
  tukey <- function() native_tukey(q, iris4, 0.1, 64L, 3L, 2L, 1L)
  ref <- with_parallel_env("tbb", 1, tukey())
  for (threads in c("2", "0", "-3", "junk", "100000")) {
    expect_identical(with_parallel_env("tbb", threads, tukey()), ref, info = threads)
  }
})

test_that("absurd thread counts neither crash nor change results", {
  x <- blocks_data$data[1:3, ]
  expected <- depth_tukey(x, blocks_data$data, seed = 2)
  # The option is refused; a huge count in the environment is capped.
  withr::with_options(list(varnex.threads = 1e7), expect_error(
    depth_tukey(x, blocks_data$data, seed = 2), "between 1 and 1024",
    class = "varnex_error_option"))
  got <- with_envvars(c(RCPP_PARALLEL_NUM_THREADS = "10000000"),
                      depth_tukey(x, blocks_data$data, seed = 2))
  expect_identical(got, expected)
})

test_that("spatial depth: thread count and back end change results by rounding only", {
  set.seed(32)
  data <- matrix(rexp(4000 * 4), ncol = 4)
  x <- rbind(matrix(rnorm(8 * 4), ncol = 4), data[1:3, ], rep(1e6, 4))
  cross <- rbind(c(1, 0), c(-1, 0), c(0, 1), c(0, -1))
  settings <- list(
    one = c(RCPP_PARALLEL_NUM_THREADS = "1"),
    two = c(RCPP_PARALLEL_NUM_THREADS = "2"),
    tinythread = c(RCPP_PARALLEL_BACKEND = "tinythread", RCPP_PARALLEL_NUM_THREADS = "2")
  )
  results <- lapply(settings, function(vars) {
    with_envvars(vars, list(native_spatial(x, data), native_spatial(matrix(0, 2, 2), cross)))
  })
  reference <- spatial_reference(x, data)
  for (name in names(results)) {
    expect_equal(results[[name]][[1]], reference, tolerance = 1e-13, info = name)
    expect_identical(results[[name]][[2]], c(1, 1), info = name)
  }
})

test_that("blocks of any size give one call's results, bit for bit, for any seed", {
  settings <- list(
    adaptive = list(varnex.block_size = NULL),
    single_rows = list(varnex.block_size = 1),
    threes = list(varnex.block_size = 3),
    one_block = list(varnex.block_size = 1000),
    with_progress = list(varnex.block_size = 2, varnex.progress = TRUE,
                         cli.progress_show_after = 0)
  )
  # Seeds just below 2^31 and 2^32 check the wrap-around of block seeds.
  for (seed in c(7, -1, 2^31 - 20)) {
    for (method in names(blocks_cases)) {
      expected <- blocks_one_call(method, seed)
      for (name in names(settings)) {
        got <- withr::with_options(settings[[name]], {
          out <- NULL
          capture.output(out <- blocks_call(method, seed), type = "message")
          out
        })
        expect_identical(depth_values(got), expected, info = paste(method, seed, name))
      }
    }
  }
  # Block sizes up to the largest integer.
  expected <- blocks_one_call("tukey", 5)
  for (size in list(.Machine$integer.max, .Machine$integer.max - 1, 2^30)) {
    got <- withr::with_options(list(varnex.block_size = size), blocks_call("tukey", 5))
    expect_identical(depth_values(got), expected, info = format(size))
  }
})

test_that("the spatial depth in blocks equals one call", {
  x <- blocks_data$x
  expected <- native_spatial(x, blocks_data$data)
  expected[!complete.cases(x)] <- NA
  for (size in list(NULL, 1, 5)) {
    got <- withr::with_options(list(varnex.block_size = size, varnex.threads = 1),
                               depth_spatial(x, blocks_data$data))
    expect_equal(depth_values(got), setNames(expected, rownames(x)), tolerance = 1e-14)
  }
  expect_identical(withr::with_options(list(varnex.block_size = .Machine$integer.max),
                                       depth_spatial(x, blocks_data$data)),
                   depth_spatial(x, blocks_data$data))
})
