tukey_cpp <- function(x, data, tol = 0.01, batch_size = 8L, min_batches = 4L,
                      patience = 2L, seed = 1L) {
  varnex:::tukey_depth_cpp(as_double_matrix(x), as_double_matrix(data), tol, batch_size,
                           min_batches, patience, seed)
}

cloud <- direction_cloud()
tiny_data <- cloud$data
tiny_x <- cloud$x

test_that("one-column cases are exact for any seed and division of the batches", {
  # data 1..5; each direction is +1 or -1. Query 1 and 5 reach their value
  # on the upper side, 1 - (r - 1)/n with r = n, which is not 0.2 in double.
  cases <- data.frame(
    query = c(3, 2.5, 1, 5, 0, 6),
    depth = c(0.6, 0.4, 1 - 4 / 5, 1 - 4 / 5, 0, 0)
  )
  expect_false(1 - 4 / 5 == 0.2)
  for (backend in c("tbb", "tinythread")) {
    for (seed in c(1L, -1L, 123456L)) {
      got <- with_parallel_env(backend, "2", tukey_cpp(cases$query, 1:5, seed = seed))
      expect_identical(got, cases$depth, label = sprintf("%s, seed %d", backend, seed))
    }
  }
  expect_identical(unname(depth_tukey(cases$query, 1:5, seed = 99, exact = FALSE)),
                   cases$depth)
  # A single direction gives that direction's value alone: with one batch of
  # one direction, query 0 gets 0 (direction +1) or 1 - 4/5 (direction -1).
  one <- vapply(1:20, function(s) {
    tukey_cpp(0, 1:5, tol = 0.9, batch_size = 1L, min_batches = 1L, patience = 1L,
              seed = s)
  }, numeric(1))
  expect_setequal(one, c(0, 1 - 4 / 5))
  # tol 0.5: the first batch changes the minimum by 0.4 < 0.5 and ends it.
  expect_identical(tukey_cpp(3, 1:5, tol = 0.5, batch_size = 1L, min_batches = 1L,
                             patience = 1L), 0.6)
})

test_that("draws follow the seeding chain exactly (plain-R reference)", {
  # One thread of the portable back end runs each batch as one chunk, so the
  # draws are the first of the engine seeded with the batch seed.
  for (seed in c(17, -1, 2147483647)) {
    got <- with_parallel_env("tinythread", "1",
                             tukey_cpp(tiny_x, tiny_data, tol = 0.2, batch_size = 3L,
                                       min_batches = 2L, patience = 1L, seed = seed))
    want <- ref_depth("tukey", tiny_x, tiny_data, tol = 0.2, batch_size = 3L,
                      min_batches = 2L, patience = 1L, seed = seed %% 2^32)
    expect_equal(got, want, tolerance = 1e-12, label = sprintf("seed %.0f", seed))
    via_r <- with_parallel_env("tinythread", "1",
                               depth_tukey(tiny_x, tiny_data, tol = 0.2, batch_size = 3,
                                           min_batches = 2, patience = 1, seed = seed,
                                           exact = FALSE))
    expect_identical(unname(via_r), got)
    # Row i alone with the seed seed + 10000 i, modulo 2^32.
    alone <- vapply(seq_len(nrow(tiny_x)), function(i) {
      with_parallel_env("tinythread", "1",
                        depth_tukey(tiny_x[i, , drop = FALSE], tiny_data, tol = 0.2,
                                    batch_size = 3, min_batches = 2, patience = 1,
                                    seed = (seed + 10000 * (i - 1)) %% 2^32,
                                    exact = FALSE))
    }, numeric(1))
    expect_identical(unname(alone), got)
  }
})

test_that("five coordinates are projected in order (plain-R reference)", {
  cloud5 <- direction_cloud_5d()
  got <- with_parallel_env("tinythread", "1",
                           tukey_cpp(cloud5$x, cloud5$data, tol = 0.2, batch_size = 3L,
                                min_batches = 2L, patience = 1L, seed = 21L))
  want <- ref_depth("tukey", cloud5$x, cloud5$data, tol = 0.2, batch_size = 3L,
                    min_batches = 2L, patience = 1L, seed = 21)
  expect_equal(got, want, tolerance = 1e-12)
})

test_that("with the default back end batches of up to 64 do not depend on the thread count", {
  # TBB splits such batches into single-direction chunks: direction j of a
  # batch comes from the engine seeded with batch seed + j.
  want <- ref_depth("tukey", tiny_x, tiny_data, tol = 0.2, batch_size = 4L,
                    min_batches = 2L, patience = 1L, seed = 5, chunking = "single")
  for (threads in c("1", "2")) {
    got <- with_parallel_env("tbb", threads,
                             tukey_cpp(tiny_x, tiny_data, tol = 0.2, batch_size = 4L,
                                       min_batches = 2L, patience = 1L, seed = 5L))
    expect_equal(got, want, tolerance = 1e-12, label = paste(threads, "threads"))
  }
  set.seed(3)
  x <- matrix(rnorm(40), 20)
  data <- matrix(rnorm(400), 200)
  one <- with_parallel_env("tbb", "1", depth_tukey(x, data, seed = 8, exact = FALSE))
  two <- with_parallel_env("tbb", "2", depth_tukey(x, data, seed = 8, exact = FALSE))
  expect_identical(one, two)
  expect_identical(depth_tukey(x, data, seed = 8, exact = FALSE), one)
  # seed = NULL draws from R's generator, so set.seed() repeats a call.
  set.seed(11)
  a <- depth_tukey(x, data, exact = FALSE)
  set.seed(11)
  expect_identical(depth_tukey(x, data, exact = FALSE), a)
})

test_that("min_batches of 500 or more runs exactly that many batches", {
  # With one direction per batch the depth after K batches is the minimum of
  # the first K directions. The seeds were picked so that the 600th
  # direction (seed 640001) or the 601st (seed 23000001) is a new minimum.
  n <- 300
  k <- seq_len(n * 8)
  data <- matrix(qnorm(((k * 0.6180339887) + (k * sqrt(2)) %% 1 * 0.5) %% 1 * 0.998 +
                         0.001), n, 8)
  x <- matrix(0.05, 1, 8)
  run <- function(seed, k) tukey_cpp(x, data, tol = 0.5, batch_size = 1L,
                                     min_batches = k, patience = 1L, seed = seed)
  a <- vapply(599:601, function(k) run(640001L, k), numeric(1))
  expect_lt(a[2], a[1])
  expect_identical(a[3], a[2])
  b <- vapply(599:601, function(k) run(23000001L, k), numeric(1))
  expect_identical(b[2], b[1])
  expect_lt(b[3], b[2])
  # min_batches of 1 or less all test from the first batch.
  same <- vapply(c(-5L, 0L, 1L), function(k) {
    tukey_cpp(tiny_x, tiny_data, tol = 0.2, batch_size = 2L, min_batches = k,
              patience = 1L, seed = 3L)
  }, numeric(nrow(tiny_x)))
  expect_identical(same[, 1], same[, 2])
  expect_identical(same[, 1], same[, 3])
})

test_that("NaN in the data or the query ranks after every number", {
  # A NaN query projects to NaN, so every observation counts as at most h:
  # r = n on every direction.
  expect_identical(tukey_cpp(NaN, 1:5), 1 - 4 / 5)
  expect_identical(tukey_cpp(rbind(c(NaN, 0)), tiny_data), 1 - 29 / 30)
  # A NaN observation is never at most h, along either direction.
  expect_identical(tukey_cpp(c(3, 1, 0), c(1:5, NaN)), c(0.5, 1 / 6, 0))
  data <- tiny_data
  data[2, 1] <- NaN
  got <- tukey_cpp(tiny_x, data)
  expect_true(all(got >= 0 & got <= 1))
  # Through the R function a missing query coordinate gives NA.
  expect_identical(unname(depth_tukey(rbind(c(NA, 0), c(0.2, 0.1)), tiny_data,
                                      seed = 1, exact = FALSE)[1]), NA_real_)
})

test_that("argument errors come in order with their messages", {
  d2 <- matrix(c(1, 2, 3, 4, 5, 6), 3)
  cases <- list(
    list(x = matrix(1, 1, 3), data = d2, tol = 0, bs = 0L, pat = 0L,
         msg = "x and data must have the same number of columns."),
    list(x = matrix(1, 1, 2), data = d2[1:2, ], tol = NaN, bs = 0L, pat = 0L,
         msg = "data must have more rows than columns (n > d)."),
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
    # Zero columns pass the checks above and are then refused.
    list(x = matrix(0, 1, 0), data = matrix(0, 3, 0), tol = 0.1, bs = 1L, pat = 1L,
         msg = "x and data must have at least one column."),
    list(x = matrix(0, 0, 0), data = matrix(0, 3, 0), tol = 2, bs = 1L, pat = 1L,
         msg = "tol must be in (0, 1).")
  )
  for (case in cases) {
    err <- expect_error(tukey_cpp(case$x, case$data, tol = case$tol,
                                  batch_size = case$bs, patience = case$pat),
                        class = "Rcpp::exception")
    expect_identical(conditionMessage(err), case$msg)
    expect_s3_class(err, c("Rcpp::exception", "C++Error", "error", "condition"),
                    exact = TRUE)
  }
  # min_batches and seed take any value; no rows give an empty result.
  expect_identical(tukey_cpp(matrix(0, 0, 2), d2, min_batches = -3L, seed = NA_integer_),
                   numeric(0))
})

# Exact halfspace depth of x in 2-D by brute force: the smallest number of
# observations in a closed half-plane with x on its boundary. The count only
# changes where the boundary passes through an observation, so one direction
# inside each open arc between those critical angles covers every case.
exact_tukey_count_2d <- function(x, data) {
  v <- sweep(data, 2, x)
  moved <- rowSums(v != 0) > 0
  angle <- atan2(v[moved, 2], v[moved, 1])
  critical <- sort(unique(round(c(angle + pi / 2, angle - pi / 2) %% (2 * pi), 12)))
  mids <- (critical + c(critical[-1], critical[1] + 2 * pi)) / 2
  counts <- colSums(v %*% rbind(cos(mids), sin(mids)) >= 0)
  min(counts)
}

test_that("observations tied with the query point count on both closed sides", {
  # 1-D, many ties: once both directions are drawn the depth is exact,
  # min(#{y <= q}, #{y >= q}) / n.
  set.seed(1)
  y <- sample(1:5, 100, TRUE)
  exact <- vapply(1:5, function(q) min(sum(y <= q), sum(y >= q)), numeric(1))
  got <- depth_tukey(1:5, y, seed = 1, exact = FALSE)
  expect_equal(unname(got) * 100, exact, tolerance = 1e-12)
  # A triangle whose vertices are each repeated three times: 3 of 9 at a
  # vertex, on either side of every line through it.
  tri <- rbind(c(0, 0), c(1, 0), c(0, 1))[rep(1:3, each = 3), ]
  expect_equal(unname(depth_tukey(tri[c(1, 4, 7), ], tri, seed = 2, exact = FALSE)),
               rep(3 / 9, 3),
               tolerance = 1e-12)
  # 2-D integer scores with many repeated rows, at every distinct row; and a
  # grid with whole lines of collinear points. Directions almost never pass
  # through a second observation, so only the query's copies tie with it.
  set.seed(4)
  scores <- cbind(sample(1:4, 40, TRUE), sample(1:3, 40, TRUE))
  grid <- as.matrix(expand.grid(1:4, 1:4))[rep(1:16, c(1:16 %% 3 + 1)), ]
  for (data in list(scores, unname(grid))) {
    q <- unique(data)
    exact <- vapply(seq_len(nrow(q)), function(i) exact_tukey_count_2d(q[i, ], data),
                    numeric(1))
    got <- unname(depth_tukey(q, data, seed = 3, exact = FALSE))
    expect_equal(got * nrow(data), exact, tolerance = 1e-9)
  }
})

test_that("a single tie keeps the value of the strict upper side plus one", {
  # Query 3 of 1..5 has one tie: r = 3, s = 2, so the value is 1 - 2/5 from
  # below and 3/5 from above, exactly as without ties; the plain-R
  # reference agrees direction by direction on tied data.
  expect_identical(tukey_cpp(3, 1:5), 0.6)
  data <- rbind(tiny_data, tiny_data[1:3, ], tiny_data[1:3, ])
  got <- with_parallel_env("tinythread", "1",
                           tukey_cpp(rbind(tiny_data[1, ], tiny_data[5, ]), data,
                                     tol = 0.2, batch_size = 3L, min_batches = 2L,
                                     patience = 1L, seed = 9L))
  want <- ref_depth("tukey", rbind(tiny_data[1, ], tiny_data[5, ]), data, tol = 0.2,
                    batch_size = 3L, min_batches = 2L, patience = 1L, seed = 9)
  expect_equal(got, want, tolerance = 1e-12)
})
