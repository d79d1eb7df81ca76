# sd_data and sd_query are in helper-simplicial-reference.R.

test_that("depths fixed by the data come out exactly", {
  tri <- matrix(c(0, 1, 0, 0, 0, 1), ncol = 2)
  line <- matrix(c(0, 1, 2, 3, 0, 0, 0, 0), ncol = 2)
  cases <- list(
    # n = d + 1: every simplex is the whole cloud, in random vertex order
    list(x = rbind(c(0.25, 0.25), c(2, 2), c(NaN, 0.2)), data = tri, depth = c(1, 0, 0)),
    list(x = matrix(c(0, 0.5, 1, 2)), data = matrix(c(0, 1)), depth = c(1, 1, 1, 0)),
    list(x = rbind(c(0.2, 0.2, 0.2), c(1, 1, 1)), data = rbind(0, diag(3)), depth = c(1, 0)),
    list(x = rbind(rep(0.1, 4), c(0.3, 0.3, 0.3, 0.3)), data = rbind(0, diag(4)),
         depth = c(1, 0)),
    # degenerate simplices contain nothing, not even their own vertices
    list(x = rbind(c(1, 0), c(1.5, 0), c(0, 0), c(5, 5)), data = line, depth = c(0, 0, 0, 0)),
    list(x = rbind(c(0, 0), c(0.5, 0.5)), data = rbind(c(0, 0), c(0, 0), c(1, 1)),
         depth = c(0, 0)),
    list(x = matrix(0), data = matrix(c(0, 0)), depth = 0),
    # a sliver far thinner than rounding: numerically rank-deficient
    list(x = rbind(c(1, 2e-18), c(0.5, 1e-18)), data = rbind(c(0, 0), c(1, 1e-17), c(2, 0)),
         depth = c(0, 0)),
    # no coordinates: every simplex contains every point
    list(x = matrix(0, 3, 0), data = matrix(0, 2, 0), depth = c(1, 1, 1)),
    list(x = matrix(0, 0, 2), data = tri, depth = numeric(0))
  )
  for (case in cases) {
    for (batches in list(c(1L, 1L), c(4L, 9L), c(-3L, 0L))) {
      expect_identical(native_simplicial(case$x, case$data, min_batches = batches[1],
                                         max_batches = batches[2]),
                       case$depth)
    }
  }
})

test_that("one-column depths approach the share of segments holding the point", {
  # data 0, 1, 2, 3: of the six segments, 3 hold 0, 5 hold 1 and 4 hold 1.5
  got <- native_simplicial(matrix(c(0, 1, 1.5)), matrix(c(0, 1, 2, 3)), tol = 0.01,
                           batch_size = 64L, min_batches = 4L, max_batches = 1000L)
  exact <- c(3, 5, 4) / 6
  n_drawn <- (1 - exact) / (exact * 0.01^2)  # where the relative error stops
  expect_true(all(abs(got - exact) < 4 * sqrt(exact * (1 - exact) / n_drawn)))
})

test_that("one chunk per batch draws exactly the reference simplices", {
  with_parallel_env("tinythread", "1", {
    # batch sizes on both sides of the switch from a short list of moved
    # entries to the full permutation array (d = 2, n = 6)
    for (case in list(c(bs = 1, min = 1, max = 4, seed = 7),
                      c(bs = 5, min = 3, max = 3, seed = -1),
                      c(bs = 9, min = 1, max = 2, seed = 2147480000),
                      c(bs = 30, min = 2, max = 2, seed = 11))) {
      got <- native_simplicial(sd_query, sd_data, tol = 0.02, batch_size = case[["bs"]],
                               min_batches = case[["min"]], max_batches = case[["max"]],
                               seed = case[["seed"]])
      want <- ref_simplicial(sd_query, sd_data, 0.02, case[["bs"]], case[["min"]],
                             case[["max"]], case[["seed"]], chunks = "batch")
      expect_identical(got, want)
    }
    # With a million candidates the first output of stream 4550 falls in the
    # rejected zone of the first draw, and that of stream 40047 just above it
    # (below w but accepted); every later draw of the chunk depends on it.
    set.seed(8)
    big <- matrix(rnorm(1e6))
    for (seed in c(4550, 40047)) {
      expect_identical(native_simplicial(matrix(0.01), big, batch_size = 60L,
                                         max_batches = 1L, seed = seed),
                       ref_simplicial(matrix(0.01), big, 0.05, 60L, 1L, 1L, seed))
    }
  })
})

test_that("fixed numbers of batches run exactly, and one when they are 0 or negative", {
  with_parallel_env("tinythread", "1", {
    q <- sd_query[1:2, ]
    one <- ref_simplicial(q, sd_data, 0.01, 8L, 1L, 1L, 3L)
    five <- ref_simplicial(q, sd_data, 0.01, 8L, 5L, 5L, 3L)
    expect_identical(native_simplicial(q, sd_data, 0.01, 8L, 5L, 5L, 3L), five)
    expect_equal(five * 40, round(five * 40))
    for (b in list(c(0L, 0L), c(-4L, -4L), c(-7L, -2L), c(-2L, 1L))) {
      expect_identical(native_simplicial(q, sd_data, 0.01, 8L, b[1], b[2], 3L), one)
    }
    expect_false(identical(one, five))
  })
})

test_that("a relative standard error equal to tol does not stop", {
  # query 0 in data 0..3 with seed 7: the first batch holds 32 of 64, so
  # p = 1/2 and rse = sqrt(1/4 / 64) / (1/2) = 0.125 exactly
  with_parallel_env("tinythread", "1", {
    q <- matrix(0)
    d4 <- matrix(c(0, 1, 2, 3))
    expect_identical(native_simplicial(q, d4, 0.125, 64L, 1L, 1L, 7L), 0.5)
    expect_identical(native_simplicial(q, d4, 0.1250001, 64L, 1L, 2L, 7L), 0.5)
    two <- native_simplicial(q, d4, 0.125, 64L, 1L, 2L, 7L)
    expect_true(two != 0.5 && two * 128 == round(two * 128))
  })
})

test_that("estimates agree with the exact planar depth", {
  set.seed(11)
  data <- matrix(rnorm(30), ncol = 2)
  x <- rbind(c(0.05, -0.1), c(-0.5, -0.3), c(-0.6, 0.5), c(-1, -0.2), c(1.9, -1.7))
  exact <- ref_exact_simplicial_2d(x, data)  # the last point lies outside the hull
  drawn <- 60 * 64
  got <- native_simplicial(x, data, batch_size = 64L, min_batches = 60L, max_batches = 60L,
                           seed = 2L)
  expect_true(all(abs(got - exact) <= 4 * sqrt(exact * (1 - exact) / drawn) + 1e-12))
  expect_gt(min(exact[1:4]), 0)
  expect_identical(got[5], 0)
})

# The simplex test harness, compiled once from the sources of a checkout.
simplex_pieces <- local({
  cache <- NULL
  function() {
    skip_on_cran()
    if (is.null(cache)) {
      cache <<- compile_against_sources(test_path("../../bench/cpp/simplicial_pieces.cpp"),
                                        "@VARNEX_SRC@", "../../src")
    }
    if (is.null(cache)) skip("package sources not at hand")
    cache
  }
})

test_that("the certified shortcuts answer as the QR test does on hard cases", {
  # Near-degenerate, badly scaled and integer simplices, points on faces, at
  # vertices and within a few units in the last place of a face, NaN and
  # infinite coordinates; the check harness lives with the benchmarks.
  env <- simplex_pieces()
  res <- env$solve_mismatches(8L, 20000L)
  expect_equal(res[["weights_differ"]], 0)
  expect_equal(res[["answers_differ"]], 0)
})

test_that("elimination decides clear cases in d = 4 to 8 and leaves faces to QR", {
  env <- simplex_pieces()
  for (d in 4:8) {
    # A rotated and scaled standard simplex, so that elimination pivots.
    set.seed(d)
    rot <- qr.Q(qr(matrix(rnorm(d * d), d)))
    edges <- 3 * rot
    cases <- list(
      list(w = rep(0.1, d), want = 1L),
      list(w = c(-0.1, rep(0.1, d - 1)), want = 0L),
      list(w = rep(1.2 / d, d), want = 0L),
      list(w = c(0, rep(0.1, d - 1)), want = -1L),      # on a face
      list(w = rep(1 / d, d), want = -1L),              # on the far face
      list(w = c(NaN, rep(0.1, d - 1)), want = -1L)
    )
    for (case in cases) {
      r <- drop(edges %*% case$w)
      got <- env$certified_and_qr(edges, r)
      label <- sprintf("d = %d, weights %s", d, paste(format(case$w), collapse = " "))
      expect_identical(got[1], case$want, label = label)
      if (got[1] >= 0) expect_identical(got[1], got[2], label = label)
    }
    # Degenerate and nearly degenerate simplices are left to QR.
    flat <- edges
    flat[, d] <- flat[, 1] + 1e-13 * flat[, 2]
    expect_identical(env$certified_and_qr(flat, drop(edges %*% rep(0.1, d)))[1], -1L)
    flat[, d] <- flat[, 1]
    expect_identical(env$certified_and_qr(flat, drop(edges %*% rep(0.1, d))), c(-1L, 0L))
  }
  # The stress cases reach the elimination certificate, not only QR.
  expect_lt(env$solve_mismatches(8L, 2000L)[["left_to_qr_d4_8"]], 0.9)
})

test_that("a point at a vertex of a non-degenerate simplex is inside, every way", {
  # Only the first vertex gives weights of exactly 0; at the others the solve
  # rounds (a weight of -1e-17, a sum of 1 + 2^-52). Dimensions 2 to 8 reach
  # the certified shortcuts, 9 and 10 only the QR test.
  env <- simplex_pieces()
  set.seed(3)
  for (d in 1:10) {
    missed <- 0
    for (rep in 1:30) {
      s <- matrix(rnorm((d + 1) * d), d + 1) * 10^runif(1, -3, 3)
      for (k in seq_len(d + 1)) missed <- missed + sum(!env$contains_all_ways(s, s[k, ]))
    }
    expect_identical(missed, 0, label = sprintf("vertices missed in d = %d", d))
  }
  # A degenerate simplex holds nothing, its own vertices included.
  flat <- rbind(c(0, 0, 0), c(1, 2, 3), c(2, 4, 6), c(0, 1, 0))  # three on a line
  twice <- rbind(c(0.3, 1.1), c(0.3, 1.1), c(2, 0.5))            # a vertex repeated
  for (s in list(flat, twice)) {
    for (k in seq_len(nrow(s))) expect_false(any(env$contains_all_ways(s, s[k, ])))
  }
  # A point equal to a vertex only through a NaN or infinite coordinate is not
  # at it.
  expect_false(any(env$contains_all_ways(rbind(c(0, 0), c(1, 0), c(0, NaN)), c(0, NaN))))
  expect_false(any(env$contains_all_ways(rbind(c(0, 0), c(1, 0), c(0, Inf)), c(0, Inf))))
})

test_that("points on faces of integer simplices are decided exactly", {
  # Edge midpoints lie on the boundary (inside); a point as far beyond a
  # vertex along an edge lies on the edge's line but outside.
  env <- simplex_pieces()
  set.seed(4)
  for (d in 2:8) {
    wrong <- 0
    for (rep in 1:6) {
      repeat {
        s <- matrix(sample(-5:5, (d + 1) * d, replace = TRUE), d + 1)
        if (abs(det(t(s[-1, , drop = FALSE]) - s[1, ])) > 0.5) break
      }
      for (a in 1:d) {
        for (b in (a + 1):(d + 1)) {
          wrong <- wrong + sum(!env$contains_all_ways(s, (s[a, ] + s[b, ]) / 2)) +
            sum(env$contains_all_ways(s, s[a, ] + (s[a, ] - s[b, ]) / 2))
        }
      }
    }
    expect_identical(wrong, 0, label = sprintf("face answers wrong in d = %d", d))
  }
})

# Share of the simplices of d + 1 distinct rows of data whose closed hull
# holds each row of x; a degenerate simplex holds nothing. Weights within
# 1e-9 of 0 count as 0: the fixtures are small integers, where a weight is 0
# or at least 1 / |det|, or continuous data in general position, where only
# a vertex has weights of 0.
brute_simplicial <- function(x, data) {
  d <- ncol(data)
  sets <- utils::combn(nrow(data), d + 1)
  apply(x, 1, function(p) {
    mean(apply(sets, 2, function(v) {
      s <- data[v, , drop = FALSE]
      edges <- t(s[-1, , drop = FALSE]) - s[1, ]
      if (abs(det(edges)) < 1e-9) return(FALSE)
      w <- solve(edges, p - s[1, ])
      all(c(w, 1 - sum(w)) > -1e-9)
    }))
  })
}

test_that("Monte Carlo depth at the observations agrees with the exact share", {
  set.seed(6)
  fixtures <- list()
  for (d in 2:4) {
    n <- c(12, 10, 9)[d - 1]
    cont <- matrix(rnorm(n * d), n)
    cont[n, ] <- cont[1, ]  # a tie: simplices with both copies are degenerate
    fixtures[[sprintf("continuous, d = %d", d)]] <- cont
    fixtures[[sprintf("integers, d = %d", d)]] <- matrix(sample(1:4, n * d, TRUE), n)
  }
  batches <- 40L
  drawn <- 64 * batches
  for (name in names(fixtures)) {
    pts <- fixtures[[name]]
    exact <- brute_simplicial(pts, pts)
    got <- depth_simplicial(pts, exact = FALSE, min_batches = batches,
                            max_batches = batches, seed = 1)
    se <- sqrt(exact * (1 - exact) / drawn)
    expect_true(all(abs(got - exact) <= 4 * se + 1e-12), label = name)
    # No bias over all the points either.
    expect_lt(abs(mean(got - exact)), 4 * sqrt(sum(se^2)) / nrow(pts) + 1e-12, label = name)
    if (ncol(pts) == 2) {
      expect_equal(depth_values(depth_simplicial(pts, exact = TRUE)), exact, label = name)
    }
  }
})
