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
    expect_identical(res$depth, unname(depth(x, method = method, seed = 1)))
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
    quote(depth_outliers(iris[, 1:4], method = "spatial")),
    quote(depth_outliers(iris[, 1:4], method = "tukey", seed = 1))
  )
  for (case in cases) {
    expect_error(eval(case), class = "varnex_error_argument", info = deparse(case))
  }
})
