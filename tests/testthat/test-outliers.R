# Outlier flags: cut-offs consistent at the normal distribution, flags on a
# contaminated sample, and the report's form.

test_that("default cut-offs keep about `level` of clean normal data", {
  set.seed(12)
  clean <- matrix(rnorm(600 * 2), ncol = 2)
  maha <- depth_outliers(clean)
  expect_identical(maha$cutoff[1], qchisq(0.975, 2))
  expect_gt(mean(maha$outlier), 0.01)
  expect_lt(mean(maha$outlier), 0.045)
  # The raw MAD needs the normal factor: without it about 18% would be flagged.
  proj <- depth_outliers(clean, method = "projection", seed = 2)
  expect_equal(proj$cutoff[1], sqrt(qchisq(0.975, 2)) * 1.482602, tolerance = 1e-6)
  expect_gt(mean(proj$outlier), 0.005)
  expect_lt(mean(proj$outlier), 0.045)
  strict <- depth_outliers(clean, level = 0.999)
  expect_identical(strict$cutoff[1], qchisq(0.999, 2))
  expect_lte(sum(strict$outlier), sum(maha$outlier))
})

test_that("planted outliers are flagged and reported with depth and reason", {
  set.seed(5)
  x <- rbind(matrix(rnorm(150 * 3), ncol = 3),
             matrix(c(7, 7, 7, -6, 6, 0, 0, -8, 5), ncol = 3, byrow = TRUE))
  rownames(x) <- c(sprintf("c%03d", 1:150), "o1", "o2", "o3")
  for (method in c("mahalanobis", "projection")) {
    res <- depth_outliers(x, method = method, seed = 1)
    expect_true(all(res[c("o1", "o2", "o3"), "outlier"]), info = method)
    expect_lt(mean(res$outlier[1:150]), 0.06)
    expect_identical(res$row, seq_len(nrow(x)))
    expect_identical(row.names(res), rownames(x))
    expected <- if (method == "mahalanobis") depth(x, method = method, scatter = "mcd") else
      depth(x, method = method, seed = 1)
    expect_identical(res$depth, unname_depth(expected))
    expect_equal(res$outlyingness, 1 / res$depth - 1)
    expect_identical(res$outlier, res$outlyingness > res$cutoff)
    expect_identical(attr(res, "method"), method)
  }
  # Any notion with a cut-off of one's own; depth zero is infinitely outlying.
  tukey <- depth_outliers(x[, 1:2], data = x[1:150, 1:2], method = "halfspace",
                          cutoff = 1 / 0.02 - 1)
  expect_identical(tukey$outlier, tukey$depth < 0.02)
  expect_identical(tukey$outlyingness[tukey$depth == 0], rep(Inf, sum(tukey$depth == 0)))
  expect_true(all(tukey[c("o1", "o2", "o3"), "outlier"]))
})

test_that("missing rows, automatic row names and bad arguments", {
  x <- rbind(iris[1:20, 1:2], data.frame(Sepal.Length = NA, Sepal.Width = 1))
  res <- depth_outliers(x, data = iris[, 1:2])
  expect_identical(res$outlier[21], NA)
  expect_identical(row.names(res), as.character(1:21))
  cases <- list(
    quote(depth_outliers(iris[, 1:4], level = 1)),
    quote(depth_outliers(iris[, 1:4], cutoff = -1)),
    quote(depth_outliers(iris[, 1:4], method = "spatial", scatter = "mcd")),
    quote(depth_outliers(iris[, 1:4], scatter = "robust"))
  )
  for (case in cases) {
    expect_error(eval(case), class = "varnex_error_argument", info = deparse(case))
  }
})

test_that("the default does not mask a cluster of leverage outliers", {
  # 15 of 115 rows in a tight far cluster inflate the sample covariance
  # along their direction so much that the moment rule flags none of them.
  set.seed(41)
  x <- rbind(matrix(rnorm(100 * 3), ncol = 3),
             matrix(rnorm(15 * 3, sd = 0.3), ncol = 3) + matrix(c(5, 5, -5), 15, 3, byrow = TRUE))
  planted <- 101:115
  moment <- depth_outliers(x, scatter = "moment")
  expect_lt(sum(moment$outlier[planted]), 3)
  robust <- depth_outliers(x)
  expect_identical(attr(robust, "scatter"), "mcd")
  expect_true(all(robust$outlier[planted]))
  expect_lte(sum(robust$outlier[-planted]), 4)
  # The classic case: hbk's 14 planted rows, and nothing else.
  hbk <- robustbase::hbk[, 1:3]
  expect_identical(which(depth_outliers(hbk)$outlier), 1:14)
  expect_identical(which(depth_outliers(hbk, scatter = "moment")$outlier), c(12L, 14L))
})

test_that("the fence rule of the Tukey, simplicial and spatial depth", {
  set.seed(12)
  clean <- matrix(rnorm(400 * 2), ncol = 2)
  set.seed(7)
  dirty <- rbind(matrix(rnorm(2 * 180), ncol = 2),
                 matrix(rnorm(2 * 20, sd = 0.5), ncol = 2) + 5,
                 c(-6, 6))
  for (method in c("tukey", "simplicial", "spatial")) {
    res <- depth_outliers(clean, method = method, seed = 3)
    expect_identical(attr(res, "rule"), "fence", info = method)
    # about 2.5% of clean normal data, as for the chi-square rule
    expect_gt(mean(res$outlier), 0.005)
    expect_lt(mean(res$outlier), 0.06)
    expect_identical(res$outlier, res$fence_outlyingness > res$cutoff)
    res <- depth_outliers(dirty, method = method, seed = 3)
    expect_true(res$outlier[201], info = method)
    expect_lt(mean(res$outlier[1:180]), 0.05)
    if (method != "simplicial") {
      # Simplices spanning the cluster and the bulk cover the gap between
      # them, so the simplicial fence does not see this cluster.
      expect_true(all(res$outlier[181:200]), info = method)
    }
  }
  # The fence is the bag inflated by f about the deepest points: with
  # `level` the fence widens and flags less.
  strict <- depth_outliers(dirty, method = "spatial", level = 0.999)
  loose <- depth_outliers(dirty, method = "spatial")
  expect_gt(attr(strict, "fence_factor"), attr(loose, "fence_factor"))
  expect_true(all(strict$outlier <= loose$outlier))
  expect_equal(attr(loose, "fence_factor"), sqrt(qchisq(0.975, 2) / qchisq(0.5, 2)))
  # One column: a fence 3.3 half interquartile ranges about the median, so
  # 2.24 standard deviations at the normal.
  u <- c(qnorm(ppoints(99)), 6, -7)
  res <- depth_outliers(u, method = "spatial")
  expect_identical(res$outlier, abs(u) > 2.3)
  # Query points judged against another sample, missing rows stay NA.
  res <- depth_outliers(rbind(c(0, 0), c(9, 9), c(NA, 1)), data = clean, method = "tukey")
  expect_identical(res$outlier, c(FALSE, TRUE, NA))
})
