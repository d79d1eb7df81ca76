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
    expect_identical(g$z[2, 4], unname_depth(corner), info = method)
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
  expect_equal(dd$depth_x, unname_depth(depth_mahalanobis(pooled, setosa)))
  expect_equal(dd$depth_y, unname_depth(depth_mahalanobis(pooled, versicolor)))
  # univariate samples as vectors, a Monte Carlo notion with its seed
  dd <- dd_plot(rnorm(20), rnorm(15, 1), method = "tukey", seed = 2)
  expect_identical(nrow(dd), 35L)
  expect_error(dd_plot(setosa, versicolor[, 1:3]), class = "varnex_error_dimension")
})

test_that("plot sizes that make no sense are refused before any work", {
  pdf(NULL)
  on.exit(dev.off())
  cases <- list(
    list(quote(depth_contour(faithful, "spatial", grid = 1001)), "`grid`"),
    list(quote(depth_contour(faithful, "spatial", grid = c(10, 1e4))), "`grid`"),
    list(quote(depth_contour(faithful, "spatial", grid = Inf)), "`grid`"),
    list(quote(depth_contour(faithful, "spatial", nlevels = .Machine$integer.max)), "`nlevels`"),
    list(quote(depth_contour(faithful, "spatial", nlevels = 1001)), "`nlevels`"),
    list(quote(depth_contour(faithful, "spatial", nlevels = 0)), "`nlevels`"),
    list(quote(depth_contour(faithful, "spatial", cex = -1)), "`cex`"),
    list(quote(depth_contour(faithful, "spatial", points = NA)), "`points`"),
    list(quote(depth_contour(faithful, "spatial", col = list("red"))), "`col`"),
    list(quote(depth_contour(faithful, "spatial", pch = Inf)), "`pch`"),
    list(quote(depth_contour(faithful, "spatial", main = mean)), "`main`"),
    list(quote(dd_plot(faithful, faithful, "spatial", col = character(0))), "`col`"),
    list(quote(dd_plot(faithful, faithful, "spatial", xlab = c("a", "b"))), "`xlab`"),
    list(quote(dd_plot(matrix(0, 6e5, 1), matrix(0, 6e5, 1), "spatial")), "a DD-plot takes")
  )
  for (case in cases) {
    started <- proc.time()[["elapsed"]]
    expect_error(eval(case[[1]]), case[[2]], fixed = TRUE, class = "varnex_error_argument",
                 info = deparse(case[[1]]))
    expect_lt(proc.time()[["elapsed"]] - started, 1)
  }
  expect_error(dd_plot(faithful[0, ], faithful, "spatial"), class = "varnex_error_dimension")
  expect_error(depth_contour(faithful[0, ], "spatial"), class = "varnex_error_dimension")
  expect_error(depth_contour(rbind(c(0, 0), c(1, Inf), c(2, 1)), "spatial"),
               "`data` contains non-finite", class = "varnex_error_value")
  # The largest sizes allowed still work (a coarse grid keeps it quick).
  g <- depth_contour(faithful, "mahalanobis", grid = c(1000, 2), nlevels = 1000)
  expect_identical(dim(g$z), c(1000L, 2L))
})
