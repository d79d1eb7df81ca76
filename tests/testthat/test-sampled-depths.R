# Behaviour the sampled depths share, as tables keyed by notion. What holds
# for one notion only stays in test-tukey.R, test-projection.R and
# test-simplicial.R; independence of threads, back ends and blocks is in
# test-independence.R.

cloud <- direction_cloud()
tiny_data <- cloud$data
tiny_x <- cloud$x

# The user-facing function of a notion; the Tukey depth is asked for its
# estimate, since small data would get the exact depth.
sampled_r <- function(notion, ...) {
  switch(notion,
         tukey = depth_tukey(..., exact = FALSE),
         projection = depth_projection(...))
}

test_that("one-column cases are exact for any seed and division of the batches", {
  # Every direction is +1 or -1. Tukey: query 1 and 5 reach their value on
  # the upper side, 1 - (r - 1)/n with r = n, which is not 0.2 in double.
  # Projection: the MAD is the raw median absolute deviation; with MAD 0
  # along both directions every direction is skipped.
  cases <- list(
    list(notion = "tukey", data = 1:5, query = c(3, 2.5, 1, 5, 0, 6),
         depth = c(0.6, 0.4, 1 - 4 / 5, 1 - 4 / 5, 0, 0), r_seed = 99),
    list(notion = "projection", data = 1:5, query = c(5, 0, 3),
         depth = c(1 / 3, 0.25, 1), r_seed = 5),
    list(notion = "projection", data = 1:4, query = 4.5, depth = 1 / 3, r_seed = 5),
    list(notion = "projection", data = c(0, 0, 0, 1), query = c(0, 1, 1e6),
         depth = c(1, 1, 1), r_seed = 5)
  )
  for (case in cases) {
    native <- native_sampled(case$notion)
    for (backend in c("tbb", "tinythread")) {
      for (seed in c(1L, -1L, 123456L)) {
        got <- with_parallel_env(backend, "2", native(case$query, case$data, seed = seed))
        expect_identical(got, case$depth,
                         label = sprintf("%s, %s, seed %d, data %s", case$notion, backend,
                                         seed, toString(case$data)))
      }
    }
    expect_identical(unname_depth(sampled_r(case$notion, case$query, case$data,
                                      seed = case$r_seed)),
                     case$depth, label = case$notion)
  }
  # tol 0.5, one batch of one direction at the median: the first batch
  # changes the running value by less than tol and ends the run.
  for (case in list(list("tukey", 0.6), list("projection", 1))) {
    expect_identical(native_sampled(case[[1]])(3, 1:5, tol = 0.5, batch_size = 1L,
                                               min_batches = 1L, patience = 1L),
                     case[[2]], label = case[[1]])
  }
})

test_that("draws follow the seeding chain exactly (plain-R reference)", {
  # One thread of the portable back end runs each batch as one chunk, so the
  # draws are the first of the engine seeded with the batch seed.
  for (notion in c("tukey", "projection")) {
    native <- native_sampled(notion)
    for (seed in c(17, -1, 2147483647)) {
      info <- sprintf("%s, seed %.0f", notion, seed)
      got <- with_parallel_env("tinythread", "1",
                               native(tiny_x, tiny_data, tol = 0.2, batch_size = 3L,
                                      min_batches = 2L, patience = 1L, seed = seed))
      want <- ref_depth(notion, tiny_x, tiny_data, tol = 0.2, batch_size = 3L,
                        min_batches = 2L, patience = 1L, seed = seed %% 2^32)
      expect_equal(got, want, tolerance = 1e-12, label = info)
      via_r <- with_parallel_env("tinythread", "1",
                                 sampled_r(notion, tiny_x, tiny_data, tol = 0.2,
                                           batch_size = 3, min_batches = 2, patience = 1,
                                           seed = seed))
      expect_identical(unname_depth(via_r), got, label = info)
      # Row i alone with the seed seed + 10000 i, modulo 2^32.
      alone <- vapply(seq_len(nrow(tiny_x)), function(i) {
        with_parallel_env("tinythread", "1",
                          sampled_r(notion, tiny_x[i, , drop = FALSE], tiny_data,
                                    tol = 0.2, batch_size = 3, min_batches = 2,
                                    patience = 1, seed = (seed + 10000 * (i - 1)) %% 2^32))
      }, numeric(1))
      expect_identical(unname(alone), got, label = info)
    }
  }
})

test_that("row i of a call is the row alone with seed + 10000 i", {
  set.seed(5)
  data <- matrix(rnorm(60), ncol = 3)
  x <- matrix(rnorm(12, sd = 0.5), ncol = 3)
  seed <- .Machine$integer.max - 15000L  # rows 2 and 3 wrap past 2^31
  for (notion in c("tukey", "projection", "simplicial")) {
    native <- native_sampled(notion)
    all_rows <- native(x, data, batch_size = 32L, min_batches = 2L, seed = seed)
    alone <- vapply(seq_len(nrow(x)), function(i) {
      s <- (seed + 10000 * (i - 1)) %% 2^32
      s <- as.integer(if (s >= 2^31) s - 2^32 else s)
      native(x[i, , drop = FALSE], data, batch_size = 32L, min_batches = 2L, seed = s)
    }, numeric(1))
    expect_identical(all_rows, alone, label = notion)
  }
})

test_that("five coordinates are projected in order (plain-R reference)", {
  cloud5 <- direction_cloud_5d()
  for (notion in c("tukey", "projection")) {
    got <- with_parallel_env("tinythread", "1",
                             native_sampled(notion)(cloud5$x, cloud5$data, tol = 0.2,
                                                    batch_size = 3L, min_batches = 2L,
                                                    patience = 1L, seed = 21L))
    want <- ref_depth(notion, cloud5$x, cloud5$data, tol = 0.2, batch_size = 3L,
                      min_batches = 2L, patience = 1L, seed = 21)
    expect_equal(got, want, tolerance = 1e-12, label = notion)
  }
})

test_that("min_batches of 500 or more runs exactly that many batches", {
  # With one direction per batch the value after K batches is the minimum
  # (Tukey) or, for the outlyingness, the maximum (projection) of the first
  # K directions. The seeds were picked so that the 600th direction
  # (`new_at_600`) or the 601st (`new_at_601`) sets a new extreme.
  tukey_data <- local({
    k <- seq_len(300 * 8)
    matrix(qnorm(((k * 0.6180339887) + (k * sqrt(2)) %% 1 * 0.5) %% 1 * 0.998 + 0.001),
           300, 8)
  })
  projection_data <- local({
    k <- 1:200
    radius <- sqrt((k * sqrt(2)) %% 1)
    angle <- 2 * pi * ((k * 0.6180339887) %% 1)
    cbind(radius * cos(angle), radius * sin(angle))
  })
  cases <- list(
    list(notion = "tukey", data = tukey_data, x = matrix(0.05, 1, 8),
         new_at_600 = 640001L, new_at_601 = 23000001L),
    list(notion = "projection", data = projection_data, x = rbind(c(0.1, -0.05)),
         new_at_600 = 5750001L, new_at_601 = 400001L)
  )
  for (case in cases) {
    native <- native_sampled(case$notion)
    run <- function(seed, k) {
      native(case$x, case$data, tol = 0.5, batch_size = 1L, min_batches = k,
             patience = 1L, seed = seed)
    }
    a <- vapply(599:601, function(k) run(case$new_at_600, k), numeric(1))
    expect_lt(a[2], a[1], label = case$notion)
    expect_identical(a[3], a[2], label = case$notion)
    b <- vapply(599:601, function(k) run(case$new_at_601, k), numeric(1))
    expect_identical(b[2], b[1], label = case$notion)
    expect_lt(b[3], b[2], label = case$notion)
    # min_batches of 1 or less all test from the first batch.
    same <- vapply(c(-5L, 0L, 1L), function(k) {
      native(tiny_x, tiny_data, tol = 0.2, batch_size = 2L, min_batches = k,
             patience = 1L, seed = 3L)
    }, numeric(nrow(tiny_x)))
    expect_identical(same[, 1], same[, 2], label = case$notion)
    expect_identical(same[, 1], same[, 3], label = case$notion)
  }
})

test_that("NaN in the data or the query ranks after every number", {
  cases <- list(
    # Tukey: a NaN query projects to NaN, so every observation counts as at
    # most h: r = n on every direction. A NaN observation is never at most
    # h, along either direction.
    list("tukey", NaN, 1:5, 1 - 4 / 5),
    list("tukey", rbind(c(NaN, 0)), tiny_data, 1 - 29 / 30),
    list("tukey", c(3, 1, 0), c(1:5, NaN), c(0.5, 1 / 6, 0)),
    # Projection: a NaN query has NaN outlyingness along every direction,
    # which never raises the maximum. A NaN observation sorts last: along +1
    # the projections 1..5, NaN have median 3.5 and MAD 1.5, along -1
    # median -2.5 and MAD 1.5; query 3 has outlyingness 0.5 / 1.5 along both.
    list("projection", NaN, 1:5, 1),
    list("projection", rbind(c(0, NaN)), tiny_data, 1),
    list("projection", 3, c(1:5, NaN), 1 / (1 + 0.5 / 1.5))
  )
  for (case in cases) {
    expect_identical(native_sampled(case[[1]])(case[[2]], case[[3]]), case[[4]],
                     label = paste(case[[1]], toString(case[[2]])))
  }
  # NaN observations in the plane keep every depth in range; through the R
  # function a missing query coordinate gives NA.
  # The projection depth stays positive.
  in_range <- list(tukey = function(d) d >= 0 & d <= 1,
                   projection = function(d) d > 0 & d <= 1)
  for (case in list(list("tukey", 2), list("projection", c(2, 9)))) {
    data <- tiny_data
    data[case[[2]], 1] <- NaN
    got <- native_sampled(case[[1]])(tiny_x, data)
    expect_true(all(in_range[[case[[1]]]](got)), label = case[[1]])
    expect_identical(unname_depth(sampled_r(case[[1]], rbind(c(NA, 0), c(0.2, 0.1)), tiny_data,
                                      seed = 1)[1]), NA_real_, label = case[[1]])
  }
})

test_that("argument errors come in order with their messages", {
  d2 <- matrix(c(1, 2, 3, 4, 5, 6), 3)
  tri <- matrix(c(0, 1, 0, 0, 0, 1), ncol = 2)
  x2 <- matrix(1, 1, 2)
  xs <- matrix(0.3, 1, 2)
  all3 <- c("tukey", "projection", "simplicial")
  direction <- c("tukey", "projection")
  # `last` is patience (Tukey, projection) or max_batches (simplicial); with
  # min_batches 4 a `last` of 0 is invalid for all three.
  row <- function(notions, x, data, tol, bs, msg, min = 4L, last = 0L) {
    list(notions = notions, x = x, data = data, tol = tol, bs = bs, min = min,
         last = last, msg = msg)
  }
  cases <- list(
    row(all3, matrix(1, 1, 3), d2, 0, 0L, "x and data must have the same number of columns."),
    row("simplicial", matrix(0, 1, 3), tri[1:2, ], NaN, 0L, min = 3L, last = 2L,
        "x and data must have the same number of columns."),
    row("tukey", x2, d2[1:2, ], NaN, 0L, "data must have more rows than columns (n > d)."),
    row("projection", x2, d2[1, , drop = FALSE], NaN, 0L, "data must have at least 2 rows."),
    row("simplicial", xs, tri[1:2, ], 2, 0L, min = 3L, last = 2L,
        "data must have at least d+1 rows to form a simplex."),
    row("simplicial", matrix(0, 0, 2), tri[1:2, ], 0.1, 1L, min = 1L, last = 1L,
        "data must have at least d+1 rows to form a simplex."),
    row("simplicial", matrix(0, 1, 0), matrix(0, 0, 0), 0.1, 1L, min = 1L, last = 1L,
        "data must have at least d+1 rows to form a simplex."),
    row(all3, x2, d2, 0, 0L, "tol must be in (0, 1)."),
    row(all3, x2, d2, 1, 1L, last = 1L, "tol must be in (0, 1)."),
    row(all3, x2, d2, NaN, 1L, last = 1L, "tol must be in (0, 1)."),
    row(all3, x2, d2, 0.1, 0L, "batch_size must be >= 1."),
    row("simplicial", xs, tri, 0.1, -5L, min = 1L, last = 1L, "batch_size must be >= 1."),
    row(direction, x2, d2, 0.1, 1L, "patience must be >= 1."),
    row("simplicial", xs, tri, 0.1, 1L, min = 3L, last = 2L,
        "max_batches must be >= min_batches."),
    row("simplicial", xs, tri, 0.1, 1L, min = -1L, last = -2L,
        "max_batches must be >= min_batches."),
    # Zero columns pass the checks above and are then refused by the
    # direction depths (the simplicial depth is 1 there).
    row(direction, matrix(0, 1, 0), matrix(0, 3, 0), 0.1, 1L, last = 1L,
        "x and data must have at least one column."),
    row("tukey", matrix(0, 0, 0), matrix(0, 3, 0), 2, 1L, last = 1L,
        "tol must be in (0, 1)."),
    row("projection", matrix(0, 0, 0), matrix(0, 3, 0), 0.1, 1L, last = 0L,
        "patience must be >= 1.")
  )
  for (case in cases) {
    for (notion in case$notions) {
      info <- paste(notion, case$msg)
      err <- expect_error(native_sampled(notion)(case$x, case$data, case$tol, case$bs,
                                                 case$min, case$last),
                          class = "Rcpp::exception", info = info)
      expect_identical(conditionMessage(err), case$msg, info = info)
      expect_s3_class(err, c("Rcpp::exception", "C++Error", "error", "condition"),
                      exact = TRUE)
    }
  }
  # min_batches and seed take any value; no rows give an empty result.
  for (notion in all3) {
    expect_identical(native_sampled(notion)(matrix(0, 0, 2), d2, min_batches = -3L,
                                            seed = NA_integer_),
                     numeric(0), label = notion)
  }
})
