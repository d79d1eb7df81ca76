# The approximation of the Tukey regions used for large samples, checked at
# small n (where it is fast) against the exact regions.

polygon_area <- function(p) {
  q <- p[c(2:nrow(p), 1L), , drop = FALSE]
  abs(sum(p[, 1L] * q[, 2L] - q[, 1L] * p[, 2L])) / 2
}

test_that("approximate regions hold the exact ones and give nearly the same bagplot", {
  set.seed(11)
  x <- matrix(rnorm(600), ncol = 2)
  exact <- varnex:::bagplot_parts(x, 3, exact = TRUE)
  approx <- varnex:::bagplot_parts(x, 3, exact = FALSE)
  # Fewer half-planes: depths from above, regions from outside.
  expect_true(all(approx$depth >= exact$depth))
  expect_lt(max(approx$depth - exact$depth), 0.01)
  expect_lt(abs(polygon_area(approx$bag) / polygon_area(exact$bag) - 1), 0.02)
  expect_lt(sqrt(sum((approx$median - exact$median)^2)), 0.02)
  expect_equal(sort(approx$outliers), sort(exact$outliers))
  expect_equal(varnex:::tukey_median_2d(x, exact = FALSE), approx$median)

  counts <- varnex:::tukey_counts_fan(x)
  exact_counts <- round(exact$depth * nrow(x))
  for (k in c(20L, 80L, max(counts))) {
    region <- varnex:::tukey_regions_fan(x, k)[[1L]]
    # An observation is in the approximate region exactly when its
    # approximate count reaches k ...
    expect_identical(varnex:::in_convex_polygon(x, region, tol = 1e-9), counts >= k)
    # ... and the exact region lies inside it.
    if (k <= max(exact_counts)) {
      inner <- varnex:::tukey_region_2d(x, k, exact_counts)
      expect_true(all(varnex:::in_convex_polygon(inner, region, tol = 1e-9)))
    }
  }
})

test_that("the approximate median is the centroid of the deepest nonempty region", {
  set.seed(12)
  x <- matrix(rexp(400), ncol = 2)
  counts <- varnex:::tukey_counts_fan(x)
  top <- max(counts)
  inner <- varnex:::tukey_innermost_fan(x, top, x[which.max(counts), , drop = FALSE])
  expect_gte(inner$k, top)
  expect_gte(nrow(inner$region), 1L)
  deeper <- varnex:::tukey_regions_fan(x, inner$k + 1L)[[1L]]
  expect_identical(nrow(deeper), 0L)
  # The exact greatest depth, reached by the exact median, is at most the
  # approximate one.
  exact_median <- varnex:::tukey_median_2d(x, exact = TRUE)
  expect_lte(round(depth_tukey(exact_median, x) * nrow(x)), inner$k)
})

test_that("awkward samples pass through the approximation", {
  set.seed(13)
  cases <- list(
    collinear = cbind(1:200, 2 * (1:200) + 1),
    ties = matrix(sample(1:4, 400, TRUE), ncol = 2),
    far_point = rbind(matrix(rnorm(398), ncol = 2), c(1e6, -1e6))
  )
  for (name in names(cases)) {
    x <- cases[[name]]
    b <- varnex:::bagplot_parts(x, 3, exact = FALSE)
    expect_true(all(is.finite(b$median)), info = name)
    expect_true(all(b$median >= apply(x, 2, min) & b$median <= apply(x, 2, max)), info = name)
    expect_true(all(is.finite(b$bag)), info = name)
    expect_length(b$depth, nrow(x))
  }
  expect_true(200L %in% varnex:::bagplot_parts(cases$far_point, 3, exact = FALSE)$outliers)
})

test_that("bagplot() and the Tukey median switch to the approximation for large samples", {
  n <- varnex:::region_exact_max_n + 1L
  set.seed(14)
  x <- matrix(rnorm(2 * n), ncol = 2)
  b <- bagplot(x, plot = FALSE)
  # Approximate depths: never below the exact ones.
  expect_true(all(b$depth[1:20] >= depth_tukey(x[1:20, ], x)))
  m <- depth_median(x, method = "tukey")
  expect_equal(as.vector(m), b$median)
  expect_gt(attr(m, "depth"), 0.45)
})
