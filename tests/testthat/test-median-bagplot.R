# Depth regions, depth medians and the bagplot. The two-dimensional Tukey
# regions are checked point by point against the exact depth, the medians
# against known centres, the bagplot against its definition.

region_cloud <- local({
  set.seed(3)
  matrix(rnorm(60 * 2), ncol = 2)
})

test_that("Tukey regions hold exactly the points of depth at least k", {
  clouds <- list(
    normal = region_cloud,
    # ties: rounded values, duplicated rows, collinear triples
    rounded = round(region_cloud * 2) / 2,
    faithful = as.matrix(faithful)[seq(1, 272, by = 3), ]
  )
  for (name in names(clouds)) {
    x <- unname(clouds[[name]])
    n <- nrow(x)
    counts <- varnex:::tukey_counts_2d(x)
    r <- apply(x, 2, range)
    # Shifted off the lattice of rounded data, so that no grid point lies
    # within rounding of a region's edge.
    grid <- as.matrix(expand.grid(seq(r[1, 1], r[2, 1], length.out = 70) + sqrt(2) * 1e-3,
                                  seq(r[1, 2], r[2, 2], length.out = 70) + sqrt(3) * 1e-3))
    grid_counts <- round(depth_tukey(grid, x, exact = TRUE) * n)
    for (k in unique(c(1, 3, floor(max(counts) / 2), max(counts) - 1, max(counts)))) {
      region <- varnex:::tukey_region_2d(x, k, counts)
      inside <- varnex:::in_convex_polygon(grid, region)
      expect_identical(inside, grid_counts >= k, info = paste(name, k))
      # the vertices themselves have depth at least k (up to rounding)
      inward <- sweep(region, 2, colMeans(region)) * (1 - 1e-9)
      v <- sweep(inward, 2, colMeans(region), "+")
      expect_true(all(round(depth_tukey(v, x, exact = TRUE) * n) >= k), info = paste(name, k))
    }
  }
})

test_that("depth medians: known centres for every notion", {
  # Symmetric about (1, 2): every notion's median is the centre.
  square <- rbind(c(0, 0), c(2, 0), c(0, 4), c(2, 4), c(1, 2), c(0.5, 1), c(1.5, 3),
                  c(0.5, 3), c(1.5, 1))
  for (method in c("tukey", "spatial", "mahalanobis", "projection", "simplicial")) {
    m <- depth_median(square, method = method, seed = 1)
    expect_equal(as.vector(m), c(1, 2), tolerance = 1e-9, info = method)
    expect_identical(attr(m, "method"), method)
  }
  # Mahalanobis: the mean, or the given centre.
  expect_equal(as.vector(depth_median(iris[, 1:4], "mahalanobis")), unname(colMeans(iris[, 1:4])))
  expect_named(depth_median(iris[, 1:4], "mahalanobis"), names(iris)[1:4])
  expect_identical(as.vector(depth_median(iris[, 1:2], "mahalanobis", mu = c(5, 3))), c(5, 3))
  # Collinear data: the innermost region is a segment or a point.
  line <- cbind(1:8, 3 * (1:8) + 1)
  expect_equal(as.vector(depth_median(line, "tukey")), c(4.5, 14.5))
  expect_equal(as.vector(depth_median(line[-8, ], "tukey")), c(4, 13))
  # One column: the ordinary median.
  for (method in c("tukey", "spatial", "projection")) {
    expect_identical(as.vector(depth_median(c(1, 5, 2, 8, 100), method = method, seed = 1)), 5)
  }
})

test_that("the spatial median zeroes the mean unit vector, also on an observation", {
  x <- as.matrix(iris[, 1:4])
  m <- depth_median(x)
  u <- sweep(x, 2, m, "-")
  u <- u / sqrt(rowSums(u^2))
  expect_lt(sqrt(sum(colMeans(u)^2)), 1e-8)
  expect_gt(attr(m, "depth"), 1 - 1e-8)
  # A heavy observation at the centre is itself the median.
  star <- rbind(c(0, 0), c(0, 0), c(0, 0), c(1, 0), c(-1, 0.1), c(0, 1), c(0.2, -1))
  expect_identical(as.vector(depth_median(star)), c(0, 0))
})

test_that("the Tukey median is the centroid of the innermost region and deepest", {
  x <- unname(region_cloud)
  m <- depth_median(x, "tukey")
  counts <- varnex:::tukey_counts_2d(x)
  inner <- varnex:::tukey_innermost_2d(x, counts)
  expect_equal(as.vector(m), varnex:::polygon_centroid(inner$region))
  expect_identical(attr(m, "depth"), inner$k / nrow(x))
  # Here the deepest point of the plane is deeper than every observation,
  # and no point of a fine grid around the median is deeper still.
  expect_gt(inner$k, max(counts))
  grid <- as.matrix(expand.grid(m[1] + seq(-0.5, 0.5, length.out = 60),
                                m[2] + seq(-0.5, 0.5, length.out = 60)))
  expect_lte(max(depth_tukey(grid, x, exact = TRUE)), inner$k / nrow(x))
  in_inner <- varnex:::in_convex_polygon(grid, inner$region)
  expect_true(any(in_inner))
  expect_true(all(depth_tukey(grid[in_inner, , drop = FALSE], x, exact = TRUE) ==
                    inner$k / nrow(x)))
  # Outside the cloud in 3 dimensions: the mean of the deepest observations.
  y <- cbind(x, x[, 1] - x[, 2])
  m3 <- depth_median(y, "tukey", seed = 2)
  d <- depth_tukey(y, seed = 2)
  expect_equal(as.vector(m3), colMeans(y[d == max(d), , drop = FALSE]))
  expect_gte(attr(m3, "depth"), max(d) - 1e-12)
})

test_that("the bagplot: bag of half the points, fence three times it, outliers beyond", {
  set.seed(7)
  x <- rbind(matrix(rnorm(2 * 180), ncol = 2), matrix(rnorm(2 * 20, sd = 0.5), ncol = 2) + 5)
  pdf(NULL)
  on.exit(dev.off())
  b <- bagplot(x)
  n <- nrow(x)
  counts <- round(b$depth * n)
  expect_identical(counts, varnex:::tukey_counts_2d(x))
  expect_equal(b$median, as.vector(depth_median(x, "tukey")))
  in_bag <- varnex:::in_star_polygon(x, b$bag, b$median)
  # between the two regions it interpolates: #D_k <= n/2 < #D_(k-1)
  sizes <- rev(cumsum(rev(tabulate(counts))))
  k <- which(sizes <= n / 2)[1]
  expect_gte(sum(in_bag), sizes[k])
  expect_lte(sum(in_bag), sizes[k - 1])
  expect_lt(abs(sum(in_bag) - n / 2), 0.1 * n)
  expect_equal(sweep(b$fence, 2, b$median), 3 * sweep(b$bag, 2, b$median))
  # the planted cluster lies outside the fence, the normal sample inside
  expect_setequal(b$outliers, 181:200)
  expect_true(all(varnex:::in_convex_polygon(x[-b$outliers, ], b$loop)))
  # plot = FALSE computes the same; faithful has no outliers; row names name them
  expect_identical(bagplot(x, plot = FALSE), b)
  expect_length(bagplot(faithful, plot = FALSE)$outliers, 0)
  named <- x
  rownames(named) <- sprintf("p%03d", 1:n)
  expect_named(bagplot(named, plot = FALSE)$outliers, sprintf("p%03d", 181:200))
})

test_that("bagplot input errors are classed", {
  expect_error(bagplot(iris[, 1:3]), class = "varnex_error_dimension")
  expect_error(bagplot(rbind(c(1, 1), c(1, 1), c(2, 2))), class = "varnex_error_argument")
  expect_error(bagplot(faithful, factor = 0), class = "varnex_error_argument")
  expect_error(bagplot(rbind(as.matrix(faithful), c(NA, 1))), class = "varnex_error_missing")
  expect_error(depth_median(iris), class = "varnex_error_type")
})
