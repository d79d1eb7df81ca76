# Directions shared by all query points: drawn once from the seed, the data
# projected once per direction, every point evaluated against them.

shared_cloud <- local({
  set.seed(31)
  data <- matrix(rnorm(4500 * 3), ncol = 3)
  x <- rbind(data[1:40, ], matrix(rnorm(60, sd = 2), ncol = 3), c(0, 0, 0))
  list(data = data, x = x)
})

# Per-direction values computed plainly: projections summed over the
# coordinates in order, counts and medians over each direction on its own.
plain_shared <- function(x, data, u) {
  project <- function(a, v) {
    p <- a[, 1] * v[1]
    for (j in seq_along(v)[-1]) p <- p + a[, j] * v[j]
    p
  }
  tukey <- rep(nrow(data), nrow(x))
  outl <- numeric(nrow(x))
  for (k in seq_len(nrow(u))) {
    p <- project(data, u[k, ])
    h <- project(x, u[k, ])
    counts <- vapply(h, function(v) min(sum(p <= v), sum(p >= v)), numeric(1))
    tukey <- pmin(tukey, counts)
    med <- median(p)
    mad <- median(abs(p - med))
    if (mad >= 1e-10) outl <- pmax(outl, abs(h - med) / mad)
  }
  list(tukey = tukey / nrow(data), projection = 1 / (1 + outl))
}

test_that("shared directions give the per-direction values of a plain computation", {
  x <- shared_cloud$x[c(1, 2, 41, 42, 61), ]
  data <- shared_cloud$data
  # 1000 directions over 4500 observations: the sorted projections are held
  # in two groups of directions
  u <- varnex:::shared_directions(1000, 3, varnex:::resolve_seed(5))
  want <- plain_shared(x, data, u)
  expect_identical(depth_values(depth_tukey(x, data, directions = 1000, seed = 5)), want$tukey)
  expect_equal(depth_values(depth_projection(x, data, directions = 1000, seed = 5)),
               want$projection,
               tolerance = 1e-13)
  # directions are unit vectors, the first of a larger draw the same
  expect_equal(rowSums(u^2), rep(1, 1000), tolerance = 1e-15)
  expect_identical(varnex:::shared_directions(10, 3, varnex:::resolve_seed(5)), u[1:10, ])
})

test_that("a point's value does not depend on the other points, blocks or workers", {
  x <- shared_cloud$x
  data <- shared_cloud$data[1:600, ]
  wholes <- list()
  for (fun in list(depth_tukey, depth_projection)) {
    whole <- fun(x, data, directions = 300, seed = 2)
    wholes[[length(wholes) + 1L]] <- whole
    alone <- vapply(c(1, 17, 61), function(i) {
      fun(x[i, , drop = FALSE], data, directions = 300, seed = 2)
    }, numeric(1))
    expect_identical(alone, depth_values(whole[c(1, 17, 61)]))
    expect_identical(fun(x[61:1, ], data, directions = 300, seed = 2), rev(whole))
    for (size in list(1, 7, NULL)) {
      old <- options(varnex.block_size = size)
      expect_identical(fun(x, data, directions = 300, seed = 2), whole)
      options(old)
    }
  }
  # the blocks through the future framework, here on the session's plan
  skip_if_not_installed("future.apply")
  old <- options(varnex.future = TRUE, varnex.block_size = 9)
  on.exit(options(old))
  expect_identical(depth_tukey(x, data, directions = 300, seed = 2), wholes[[1]])
  expect_identical(depth_projection(x, data, directions = 300, seed = 2), wholes[[2]])
})

test_that("shared directions are reproducible and leave R's generator alone", {
  x <- shared_cloud$x[1:5, ]
  data <- shared_cloud$data[1:300, ]
  set.seed(8)
  state <- .Random.seed
  a <- depth_projection(x, data, directions = 50, seed = 4)
  expect_identical(.Random.seed, state)
  expect_identical(depth_projection(x, data, directions = 50, seed = 4), a)
  expect_false(identical(depth_projection(x, data, directions = 50, seed = 5), a))
  # seed = NULL draws the seed from R's generator, in its current kind,
  # which is restored afterwards
  old <- RNGkind("L'Ecuyer-CMRG")
  on.exit(RNGkind(old[1], old[2], old[3]))
  set.seed(3)
  b <- depth_tukey(x, data, directions = 50)
  expect_identical(RNGkind()[1], "L'Ecuyer-CMRG")
  set.seed(3)
  expect_identical(depth_tukey(x, data, directions = 50), b)
  # more directions (a superset) never give a larger depth
  for (fun in list(depth_tukey, depth_projection)) {
    few <- fun(x, data, directions = 20, seed = 4)
    many <- fun(x, data, directions = 200, seed = 4)
    expect_true(all(many <= few))
  }
})

test_that("shared directions approach the exact depth and agree on fixed cases", {
  set.seed(6)
  data <- matrix(rnorm(400), ncol = 2)
  x <- rbind(data[1:20, ], matrix(rnorm(20), ncol = 2))
  exact <- depth_tukey(x, data, exact = TRUE)
  shared <- depth_tukey(x, data, directions = 2000, seed = 1)
  expect_true(all(shared >= exact))
  expect_lte(max(shared - exact), 2 / 200)
  # one column: the directions are +1 and -1, so the values are exact
  expect_identical(depth_values(depth_tukey(c(0, 1, 2.5, 5, 6), 1:5, directions = 30, seed = 1)),
                   depth_values(depth_tukey(c(0, 1, 2.5, 5, 6), 1:5, exact = TRUE)))
  expect_identical(depth_values(depth_projection(c(5, 0, 3), 1:5, directions = 30, seed = 1)),
                   c(1 / 3, 0.25, 1))
  expect_identical(depth_values(depth_projection(4.5, 1:4, directions = 30, seed = 1)), 1 / 3)
  # no spread along any direction: every direction is skipped, depth 1
  expect_identical(
    depth_values(depth_projection(c(0, 7), c(0, 0, 0, 1), directions = 10, seed = 1)), c(1, 1)
  )
  # missing and infinite coordinates
  got <- depth_tukey(rbind(c(NA, 0), c(Inf, 0), c(0, 0)), data, directions = 50, seed = 1)
  expect_identical(depth_values(got[1:2]), c(NA, 0))
  got <- depth_projection(rbind(c(NA, 0), c(-Inf, 0)), data, directions = 50, seed = 1)
  expect_identical(depth_values(got), c(NA, 0))
})

test_that("directions pass through depth() and are checked", {
  x <- shared_cloud$x[1:3, ]
  data <- shared_cloud$data[1:200, ]
  expect_identical(depth(x, data, method = "projection", directions = 40, seed = 1),
                   depth_projection(x, data, directions = 40, seed = 1))
  expect_identical(depth(x, data, method = "tukey", directions = 40, seed = 1),
                   depth_tukey(x, data, directions = 40, seed = 1))
  # in two dimensions directions select the estimate over the exact default
  d2 <- data[, 1:2]
  expect_false(identical(depth_tukey(d2, directions = 3, seed = 1), depth_tukey(d2)))
  cases <- list(
    quote(depth_tukey(x, data, directions = 0)),
    quote(depth_tukey(x, data, directions = 2.5)),
    quote(depth_projection(x, data, directions = "100")),
    quote(depth_projection(x, data, directions = NA)),
    quote(depth_tukey(d2, directions = 10, exact = TRUE))
  )
  for (case in cases) {
    err <- expect_error(eval(case), class = "varnex_error_argument", info = deparse(case))
    expect_identical(conditionCall(err)[[1]], case[[1]])
  }
})
