# The pictures: they draw on any device and return what they document.

test_that("depth_contour() draws every notion and returns the grid and depths", {
  pdf(NULL)
  on.exit(dev.off())
  data <- faithful[seq(1, 272, by = 4), ]
  for (method in c("mahalanobis", "spatial", "tukey", "projection", "simplicial")) {
    g <- depth_contour(data, method = method, grid = c(6, 5), seed = 3, nlevels = 4)
    expect_named(g, c("x", "y", "z", "levels", "method"))
    expect_identical(g$method, method)
    expect_length(g$x, 6)
    expect_length(g$y, 5)
    expect_identical(dim(g$z), c(6L, 5L))
    # z[i, j] is the depth of (x[i], y[j]); the grid covers the data.
    corner <- depth(cbind(g$x[2], g$y[4]), data, method = method, seed = 3)
    if (method %in% c("tukey", "projection", "simplicial")) {
      # row i of a call uses seed + 10000 i: compare with the row's own seed
      k <- (4 - 1) * 6 + (2 - 1)
      corner <- depth(cbind(g$x[2], g$y[4]), data, method = method, seed = 3 + 10000 * k)
    }
    expect_identical(g$z[2, 4], unname(corner), info = method)
    expect_true(min(g$x) < min(data[, 1]) && max(g$x) > max(data[, 1]))
    expect_true(min(g$y) < min(data[, 2]) && max(g$y) > max(data[, 2]))
    expect_true(all(diff(g$levels) > 0))
  }
  # a plot without points, in the caller's colours
  expect_silent(depth_contour(data, "mahalanobis", grid = 4, points = FALSE, col = "grey"))
})

test_that("depth_contour() rejects data it cannot draw", {
  pdf(NULL)
  on.exit(dev.off())
  expect_error(depth_contour(iris[, 1:3], "spatial"), class = "varnex_error_dimension")
  expect_error(depth_contour(iris[, 4:5], "spatial"), "`Species`", class = "varnex_error_type")
  expect_error(depth_contour(rbind(c(1, 2), c(NA, 1), c(0, 0)), "spatial"),
               class = "varnex_error_missing")
  for (grid in list(1, c(3, 3, 3), 2.5, "10")) {
    expect_error(depth_contour(faithful, "spatial", grid = grid),
                 class = "varnex_error_argument", info = format(grid))
  }
})

test_that("dd_plot() returns the depths of the pooled points in both samples", {
  pdf(NULL)
  on.exit(dev.off())
  setosa <- iris[1:50, 1:4]
  versicolor <- iris[51:100, 1:4]
  dd <- dd_plot(setosa, versicolor, method = "mahalanobis")
  expect_s3_class(dd, "data.frame")
  expect_named(dd, c("depth_x", "depth_y", "sample"))
  expect_identical(levels(dd$sample), c("x", "y"))
  expect_identical(as.vector(table(dd$sample)), c(50L, 50L))
  pooled <- rbind(as.matrix(setosa), as.matrix(versicolor))
  expect_equal(dd$depth_x, unname(depth_mahalanobis(pooled, setosa)))
  expect_equal(dd$depth_y, unname(depth_mahalanobis(pooled, versicolor)))
  # univariate samples as vectors, a Monte Carlo notion with its seed
  dd <- dd_plot(rnorm(20), rnorm(15, 1), method = "tukey", seed = 2)
  expect_identical(nrow(dd), 35L)
  expect_error(dd_plot(setosa, versicolor[, 1:3]), class = "varnex_error_dimension")
})
