projection_cpp <- function(x, data, tol = 0.01, batch_size = 8L, min_batches = 4L,
                           patience = 2L, seed = 1L) {
  varnex:::projection_depth_cpp(as_double_matrix(x), as_double_matrix(data), tol,
                                batch_size, min_batches, patience, seed)
}

cloud <- direction_cloud()
tiny_data <- cloud$data
tiny_x <- cloud$x

test_that("one-column cases are exact for any seed and division of the batches", {
  # Every direction is +1 or -1; the MAD is the raw median absolute deviation.
  cases <- list(
    list(data = 1:5, query = c(5, 0, 3), depth = c(1 / 3, 0.25, 1)),
    list(data = 1:4, query = 4.5, depth = 1 / 3),
    # MAD 0 along both directions: every direction is skipped.
    list(data = c(0, 0, 0, 1), query = c(0, 1, 1e6), depth = c(1, 1, 1))
  )
  for (case in cases) {
    for (backend in c("tbb", "tinythread")) {
      for (seed in c(1L, -1L, 123456L)) {
        got <- with_parallel_env(backend, "2",
                                 projection_cpp(case$query, case$data, seed = seed))
        expect_identical(got, case$depth,
                         label = sprintf("%s, seed %d, data %s", backend, seed,
                                         toString(case$data)))
      }
    }
    expect_identical(unname(depth_projection(case$query, case$data, seed = 5)),
                     case$depth)
  }
  # Coinciding observations in 2-D: every projection has MAD 0.
  expect_identical(projection_cpp(tiny_x, matrix(c(1, 2), 3, 2, byrow = TRUE)),
                   rep(1, nrow(tiny_x)))
  # One batch at the median: change 0 < tol stops at once, depth 1.
  expect_identical(projection_cpp(3, 1:5, tol = 0.5, batch_size = 1L, min_batches = 1L,
                                  patience = 1L), 1)
})

test_that("draws follow the seeding chain exactly (plain-R reference)", {
  for (seed in c(17, -1, 2147483647)) {
    got <- with_parallel_env("tinythread", "1",
                             projection_cpp(tiny_x, tiny_data, tol = 0.2, batch_size = 3L,
                                            min_batches = 2L, patience = 1L, seed = seed))
    want <- ref_depth("projection", tiny_x, tiny_data, tol = 0.2, batch_size = 3L,
                      min_batches = 2L, patience = 1L, seed = seed %% 2^32)
    expect_equal(got, want, tolerance = 1e-12, label = sprintf("seed %.0f", seed))
    via_r <- with_parallel_env("tinythread", "1",
                               depth_projection(tiny_x, tiny_data, tol = 0.2,
                                                batch_size = 3, min_batches = 2,
                                                patience = 1, seed = seed))
    expect_identical(unname(via_r), got)
    alone <- vapply(seq_len(nrow(tiny_x)), function(i) {
      with_parallel_env("tinythread", "1",
                        depth_projection(tiny_x[i, , drop = FALSE], tiny_data, tol = 0.2,
                                         batch_size = 3, min_batches = 2, patience = 1,
                                         seed = (seed + 10000 * (i - 1)) %% 2^32))
    }, numeric(1))
    expect_identical(unname(alone), got)
  }
})

test_that("five coordinates are projected in order (plain-R reference)", {
  cloud5 <- direction_cloud_5d()
  got <- with_parallel_env("tinythread", "1",
                           projection_cpp(cloud5$x, cloud5$data, tol = 0.2, batch_size = 3L,
                                min_batches = 2L, patience = 1L, seed = 21L))
  want <- ref_depth("projection", cloud5$x, cloud5$data, tol = 0.2, batch_size = 3L,
                    min_batches = 2L, patience = 1L, seed = 21)
  expect_equal(got, want, tolerance = 1e-12)
})

test_that("with the default back end batches of up to 64 do not depend on the thread count", {
  want <- ref_depth("projection", tiny_x, tiny_data, tol = 0.2, batch_size = 4L,
                    min_batches = 2L, patience = 1L, seed = 5, chunking = "single")
  for (threads in c("1", "2")) {
    got <- with_parallel_env("tbb", threads,
                             projection_cpp(tiny_x, tiny_data, tol = 0.2, batch_size = 4L,
                                            min_batches = 2L, patience = 1L, seed = 5L))
    expect_equal(got, want, tolerance = 1e-12, label = paste(threads, "threads"))
  }
  set.seed(3)
  x <- matrix(rnorm(40), 20)
  data <- matrix(rnorm(400), 200)
  one <- with_parallel_env("tbb", "1", depth_projection(x, data, seed = 8))
  two <- with_parallel_env("tbb", "2", depth_projection(x, data, seed = 8))
  expect_identical(one, two)
  expect_identical(depth_projection(x, data, seed = 8), one)
  set.seed(11)
  a <- depth_projection(x, data)
  set.seed(11)
  expect_identical(depth_projection(x, data), a)
})

test_that("min_batches of 500 or more runs exactly that many batches", {
  # One direction per batch: the outlyingness after K batches is the largest
  # of the first K. The seeds were picked so that the 600th direction (seed
  # 5750001) or the 601st (seed 400001) sets a new maximum.
  k <- 1:200
  radius <- sqrt((k * sqrt(2)) %% 1)
  angle <- 2 * pi * ((k * 0.6180339887) %% 1)
  data <- cbind(radius * cos(angle), radius * sin(angle))
  x <- rbind(c(0.1, -0.05))
  run <- function(seed, k) projection_cpp(x, data, tol = 0.5, batch_size = 1L,
                                          min_batches = k, patience = 1L, seed = seed)
  a <- vapply(599:601, function(k) run(5750001L, k), numeric(1))
  expect_lt(a[2], a[1])
  expect_identical(a[3], a[2])
  b <- vapply(599:601, function(k) run(400001L, k), numeric(1))
  expect_identical(b[2], b[1])
  expect_lt(b[3], b[2])
  same <- vapply(c(-5L, 0L, 1L), function(k) {
    projection_cpp(tiny_x, tiny_data, tol = 0.2, batch_size = 2L, min_batches = k,
                   patience = 1L, seed = 3L)
  }, numeric(nrow(tiny_x)))
  expect_identical(same[, 1], same[, 2])
  expect_identical(same[, 1], same[, 3])
})

test_that("NaN in the data or the query ranks after every number", {
  # A NaN query has NaN outlyingness along every direction, which never
  # raises the maximum.
  expect_identical(projection_cpp(NaN, 1:5), 1)
  expect_identical(projection_cpp(rbind(c(0, NaN)), tiny_data), 1)
  # A NaN observation sorts last: along +1 the projections 1..5, NaN have
  # median 3.5 and MAD 1.5, along -1 median -2.5 and MAD 1.5; query 3 has
  # outlyingness 0.5 / 1.5 along both.
  expect_identical(projection_cpp(3, c(1:5, NaN)), 1 / (1 + 0.5 / 1.5))
  data <- tiny_data
  data[c(2, 9), 1] <- NaN
  got <- projection_cpp(tiny_x, data)
  expect_true(all(got > 0 & got <= 1))
  expect_identical(unname(depth_projection(rbind(c(NA, 0), c(0.2, 0.1)), tiny_data,
                                           seed = 1)[1]), NA_real_)
})

test_that("argument errors come in order with their messages", {
  d2 <- matrix(c(1, 2, 3, 4, 5, 6), 3)
  cases <- list(
    list(x = matrix(1, 1, 3), data = d2, tol = 0, bs = 0L, pat = 0L,
         msg = "x and data must have the same number of columns."),
    list(x = matrix(1, 1, 2), data = d2[1, , drop = FALSE], tol = NaN, bs = 0L,
         pat = 0L, msg = "data must have at least 2 rows."),
    list(x = matrix(1, 1, 2), data = d2, tol = 0, bs = 0L, pat = 0L,
         msg = "tol must be in (0, 1)."),
    list(x = matrix(1, 1, 2), data = d2, tol = 1, bs = 1L, pat = 1L,
         msg = "tol must be in (0, 1)."),
    list(x = matrix(1, 1, 2), data = d2, tol = NaN, bs = 1L, pat = 1L,
         msg = "tol must be in (0, 1)."),
    list(x = matrix(1, 1, 2), data = d2, tol = 0.1, bs = 0L, pat = 0L,
         msg = "batch_size must be >= 1."),
    list(x = matrix(1, 1, 2), data = d2, tol = 0.1, bs = 1L, pat = 0L,
         msg = "patience must be >= 1."),
    list(x = matrix(0, 1, 0), data = matrix(0, 3, 0), tol = 0.1, bs = 1L, pat = 1L,
         msg = "x and data must have at least one column."),
    list(x = matrix(0, 0, 0), data = matrix(0, 3, 0), tol = 0.1, bs = 1L, pat = 0L,
         msg = "patience must be >= 1.")
  )
  for (case in cases) {
    err <- expect_error(projection_cpp(case$x, case$data, tol = case$tol,
                                       batch_size = case$bs, patience = case$pat),
                        class = "Rcpp::exception")
    expect_identical(conditionMessage(err), case$msg)
    expect_s3_class(err, c("Rcpp::exception", "C++Error", "error", "condition"),
                    exact = TRUE)
  }
  expect_identical(projection_cpp(matrix(0, 0, 2), d2, min_batches = -3L,
                                  seed = NA_integer_), numeric(0))
})
