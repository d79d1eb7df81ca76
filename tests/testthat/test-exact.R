# Exact Tukey and simplicial depth in one and two dimensions: whole counts
# of observations, checked against enumeration with no tolerance.

# Small clouds with whole coordinates and the awkward cases of counting:
# repeated rows, query points on observations and on lines through them,
# collinear data, points outside the hull.
exact_cases <- local({
  set.seed(7)
  square <- rbind(c(0, 0), c(1, 0), c(0, 1), c(1, 1))
  ties <- rbind(c(0, 0), c(0, 0), c(2, 0), c(2, 0), c(0, 2), c(1, 1), c(1, 1), c(3, 3))
  diagonal <- cbind(0:5, 0:5)
  cross <- rbind(cbind(-2:2, 0), cbind(0, c(-2, -1, 1, 2)))
  random <- matrix(sample(-3:3, 2 * 15, replace = TRUE), ncol = 2)
  grid <- as.matrix(expand.grid(0:2, 0:2))
  dimnames(grid) <- NULL
  queries <- function(data) {
    rbind(data, c(0.5, 0.5), c(1, 0), c(1, 2), c(-7, 1), c(2.5, 2.5), c(0, 1.5))
  }
  list(
    square = list(data = square, x = queries(square)),
    ties = list(data = ties, x = queries(ties)),
    diagonal = list(data = diagonal, x = queries(diagonal)),
    cross = list(data = cross, x = queries(cross)),
    random = list(data = random, x = rbind(queries(random), as.matrix(expand.grid(-3:3, -3:3)))),
    grid = list(data = grid, x = queries(grid)),
    single = list(data = rbind(c(1, 1), c(1, 1), c(1, 1)), x = rbind(c(1, 1), c(0, 0)))
  )
})

test_that("two-dimensional depths equal the enumeration of half-planes and triangles", {
  for (name in names(exact_cases)) {
    case <- exact_cases[[name]]
    expect_identical(unname_depth(depth_tukey(case$x, case$data, exact = TRUE)),
                     brute_tukey_2d(case$x, case$data), info = name)
    expect_identical(unname_depth(depth_simplicial(case$x, case$data, exact = TRUE)),
                     brute_simplicial_2d(case$x, case$data), info = name)
  }
  # Values worked by hand on the unit square: the centre lies on both
  # diagonals, so all four triangles hold it; a corner is a vertex of three.
  sq <- exact_cases$square$data
  expect_identical(unname_depth(depth_tukey(rbind(c(0.5, 0.5), c(0, 0), c(2, 2)), sq)),
                   c(2, 1, 0) / 4)
  expect_identical(unname_depth(depth_simplicial(rbind(c(0.5, 0.5), c(0, 0), c(0.5, 0)), sq)),
                   c(4, 3, 2) / 4)
  # Every triangle of collinear data is degenerate; all points equal to the
  # query lie in every closed half-plane.
  expect_identical(unname_depth(depth_simplicial(rbind(c(2, 2), c(0, 1)),
                                                 exact_cases$diagonal$data)),
                   c(0, 0))
  expect_identical(unname_depth(depth_tukey(c(1, 1), exact_cases$single$data)), 1)
})

test_that("random clouds with many ties equal the enumeration", {
  set.seed(12)
  for (k in 1:25) {
    n <- sample(3:14, 1)
    r <- sample(1:3, 1)
    data <- matrix(sample(-r:r, 2 * n, replace = TRUE), ncol = 2)
    if (k %% 4 == 0) data[, 2] <- data[, 1] * sample(c(-1, 2), 1)
    x <- rbind(data, matrix(sample(-r:r, 10, replace = TRUE), ncol = 2), c(0.5, -0.5))
    expect_identical(unname_depth(depth_tukey(x, data)), brute_tukey_2d(x, data), info = k)
    expect_identical(unname_depth(depth_simplicial(x, data)), brute_simplicial_2d(x, data),
                     info = k)
  }
})

test_that("one-dimensional depths count half-lines and segments", {
  data <- c(0, 1, 1, 2, 3, 3, 3, 7)
  x <- c(-1, 0, 0.5, 1, 1.5, 3, 5, 7, 8)
  expect_identical(unname_depth(depth_tukey(x, data)), brute_tukey_1d(x, data))
  expect_identical(unname_depth(depth_simplicial(x, data)), brute_simplicial_1d(x, data))
  # data 0..3: three, five and four of the six segments hold 0, 1 and 1.5;
  # a segment of two equal observations holds nothing.
  expect_identical(unname_depth(depth_simplicial(c(0, 1, 1.5), 0:3)), c(3, 5, 4) / 6)
  expect_identical(unname_depth(depth_simplicial(0, c(0, 0))), 0)
  expect_identical(unname_depth(depth_tukey(c(3, 2.5, 1, 0), 1:5)), c(3, 2, 1, 0) / 5)
  # a matrix of one column is the same data
  expect_identical(depth_tukey(matrix(x), matrix(data)), depth_tukey(x, data))
})

test_that("exact depths are affine invariant", {
  for (name in c("ties", "random", "cross")) {
    case <- exact_cases[[name]]
    # a whole-number map keeps every coordinate exact
    a <- matrix(c(2, 1, -3, 1), 2)
    move <- function(p) sweep(p %*% t(a), 2, c(5, -4), "+")
    expect_identical(depth_tukey(move(case$x), move(case$data)),
                     depth_tukey(case$x, case$data), info = name)
    expect_identical(depth_simplicial(move(case$x), move(case$data)),
                     depth_simplicial(case$x, case$data), info = name)
  }
  # continuous data in general position, under a rotation and a rescaling
  set.seed(3)
  data <- matrix(rnorm(80), ncol = 2)
  x <- matrix(rnorm(20), ncol = 2)
  rot <- matrix(c(cos(1), sin(1), -sin(1), cos(1)), 2) %*% diag(c(3, 0.2))
  expect_identical(depth_tukey(x %*% rot, data %*% rot), depth_tukey(x, data))
  expect_identical(depth_simplicial(x %*% rot, data %*% rot), depth_simplicial(x, data))
})

test_that("the Monte Carlo estimates approach the exact depths", {
  set.seed(5)
  data <- matrix(rnorm(200), ncol = 2)
  x <- rbind(matrix(rnorm(16, sd = 0.7), ncol = 2), c(0, 0))
  exact <- depth_tukey(x, data)
  estimate <- depth_tukey(x, data, exact = FALSE, seed = 1)
  # directions can only miss the worst half-plane, and a few hundred of them
  # come within a couple of observations of it
  expect_true(all(estimate >= exact))
  expect_lte(max(estimate - exact), 3 / 100)
  exact <- depth_simplicial(x, data)
  estimate <- depth_simplicial(x, data, exact = FALSE, seed = 1, tol = 0.02,
                               max_batches = 2000)
  drawn <- pmax((1 - exact) / (exact * 0.02^2), 64 * 8)
  expect_true(all(abs(estimate - exact) < 4 * sqrt(exact * (1 - exact) / drawn) + 1e-12))
})

test_that("the exact depths agree with ddalpha's on continuous data", {
  peer <- "ddalpha"
  skip_if_not(requireNamespace(peer, quietly = TRUE), "ddalpha is not installed")
  halfspace <- getExportedValue(peer, "depth.halfspace")
  simplicial <- getExportedValue(peer, "depth.simplicial")
  set.seed(9)
  data <- matrix(rnorm(300), ncol = 2)
  x <- rbind(matrix(rnorm(60), ncol = 2), data[1:5, ], c(9, 9))
  expect_identical(unname_depth(depth_tukey(x, data)), halfspace(x, data, exact = TRUE))
  expect_equal(unname_depth(depth_simplicial(x, data)), simplicial(x, data, exact = TRUE),
               tolerance = 1e-14)
})

test_that("blocks of points and of pairs do not change the exact depths", {
  set.seed(4)
  data <- matrix(rnorm(2 * 1500), ncol = 2)
  x <- rbind(matrix(rnorm(2 * 800), ncol = 2), c(NA, 0), c(Inf, 0), c(0, -Inf))
  # 800 points of 1500 observations span many blocks of pairs
  whole <- depth_tukey(x, data)
  old <- options(varnex.block_size = 7)
  on.exit(options(old))
  expect_identical(depth_tukey(x, data), whole)
  expect_identical(depth_tukey(x[795:801, ], data), whole[795:801])
  options(old)
  expect_identical(depth_values(tail(whole, 3)), c(NA, 0, 0))
  expect_identical(depth_values(tail(depth_simplicial(x, data), 3)), c(NA, 0, 0))
  expect_identical(unname_depth(depth_tukey(c(-Inf, Inf, 0), c(-1, 1))), c(0, 0, 0.5))
})

test_that("the exact argument chooses, and is refused where it cannot be honoured", {
  set.seed(2)
  d2 <- matrix(rnorm(40), ncol = 2)
  d3 <- matrix(rnorm(60), ncol = 3)
  d4 <- matrix(rnorm(80), ncol = 4)
  # by default exact up to two columns (Tukey: three, for problems of
  # modest size), Monte Carlo beyond; an exact call leaves R's
  # random-number generator alone
  set.seed(1)
  state <- .Random.seed
  expect_identical(depth_tukey(d2, seed = 3), depth_tukey(d2, exact = TRUE))
  expect_identical(depth(d2, method = "simplicial"), depth_simplicial(d2, exact = TRUE))
  expect_identical(.Random.seed, state)
  expect_identical(depth_tukey(d3, seed = 3), depth_tukey(d3, exact = TRUE))
  expect_identical(.Random.seed, state)
  expect_identical(depth_tukey(d4, seed = 3), depth_tukey(d4, seed = 3, exact = FALSE))
  expect_identical(depth_simplicial(d3, seed = 3, min_batches = 2, max_batches = 2),
                   depth_simplicial(d3, seed = 3, min_batches = 2, max_batches = 2,
                                    exact = FALSE))
  by_default <- function(m, n) {
    varnex:::exact_tukey_by_default(list(x = matrix(0, m, 3), data = matrix(0, n, 3)))
  }
  expect_true(by_default(1000, 100))
  expect_false(by_default(200, 1000))
  expect_identical(depth(d2, method = "tukey", exact = FALSE, seed = 3),
                   depth_tukey(d2, exact = FALSE, seed = 3))
  # the exact notions of depth() take and ignore it
  expect_identical(depth(d2, method = "spatial", exact = TRUE), depth_spatial(d2))
  cases <- list(
    list(quote(depth_tukey(d4, exact = TRUE)), "`exact = TRUE`"),
    list(quote(depth_simplicial(d3, exact = TRUE)), "`exact = TRUE`"),
    list(quote(depth_tukey(d2, exact = NA)), "`exact`"),
    list(quote(depth_tukey(d2, exact = "yes")), "`exact`"),
    list(quote(depth_simplicial(d2, exact = c(TRUE, FALSE))), "`exact`"),
    list(quote(depth_tukey(d2, seed = 1.5)), "`seed`")
  )
  for (case in cases) {
    err <- expect_error(eval(case[[1]]), class = "varnex_error_argument",
                        info = deparse(case[[1]]))
    expect_match(conditionMessage(err), case[[2]], fixed = TRUE, info = deparse(case[[1]]))
    expect_identical(conditionCall(err)[[1]], case[[1]][[1]])
  }
})

test_that("depth_contour() draws the exact depths of two-dimensional data", {
  pdf(NULL)
  on.exit(dev.off())
  data <- faithful[seq(1, 272, by = 3), ]
  for (method in c("tukey", "simplicial")) {
    a <- depth_contour(data, method = method, grid = c(7, 6), seed = 1)
    b <- depth_contour(data, method = method, grid = c(7, 6), seed = 2)
    expect_identical(a$z, b$z, info = method)
    grid <- cbind(rep(a$x, times = 6), rep(a$y, each = 7))
    expect_identical(c(a$z), unname_depth(depth(grid, data, method = method, exact = TRUE)),
                     info = method)
  }
  # the estimate on request, never below the exact depth
  exact <- depth_contour(data, method = "tukey", grid = c(7, 6))$z
  mc <- depth_contour(data, method = "tukey", grid = c(7, 6), seed = 1, exact = FALSE)$z
  expect_true(all(mc >= exact))
  expect_false(identical(mc, exact))
})
