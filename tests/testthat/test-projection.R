# Projection depth: what holds for it alone. Cases it shares with the
# Tukey depth are in test-sampled-depths.R.

test_that("coinciding observations in 2-D have MAD 0 along every direction", {
  x <- direction_cloud()$x
  expect_identical(native_projection(x, matrix(c(1, 2), 3, 2, byrow = TRUE)),
                   rep(1, nrow(x)))
})
