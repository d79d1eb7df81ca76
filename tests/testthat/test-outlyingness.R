# Depth to outlyingness, 1 / D - 1.

test_that("values follow 1 / D - 1, unclamped, with NaN passed through", {
  cases <- list(
    list(1, 0), list(0.5, 1), list(0.2, 4), list(2, -0.5), list(Inf, -1),
    list(TRUE, 0), list(4L, -0.75), list(2^-1000, 2^1000)
  )
  for (case in cases) {
    expect_identical(native_outlyingness(case[[1]]), case[[2]], info = format(case[[1]]))
  }
  out <- native_outlyingness(c(0.5, NA, NaN, 0.25))
  expect_identical(out[c(1, 4)], c(1, 3))
  # R's missing value stays missing, not just any NaN.
  expect_true(is.na(out[2]) && !is.nan(out[2]))
  expect_true(is.nan(out[3]))
})

test_that("shapes: empty in, empty out; a matrix gives a plain vector", {
  expect_identical(native_outlyingness(numeric(0)), numeric(0))
  expect_identical(native_outlyingness(logical(0)), numeric(0))
  depths <- matrix(c(1, 0.5, 0.2, 0.25), 2, dimnames = list(c("a", "b"), NULL))
  expect_identical(native_outlyingness(depths), c(0, 1, 4, 3))
  expect_identical(native_outlyingness(c(p = 0.5)), 1)
})

test_that("a non-positive depth anywhere fails the whole call", {
  for (depth in list(0, -0, -1, -Inf, c(0.5, 1, 0.2, 0), c(NaN, 0.5, -1e-300))) {
    e <- tryCatch(native_outlyingness(depth), error = identity)
    expect_identical(class(e), c("Rcpp::exception", "C++Error", "error", "condition"),
                     info = format(depth))
    expect_identical(conditionMessage(e), "Depth values must be positive.",
                     info = format(depth))
  }
})

test_that("outlyingness() keeps the names and inverts the Mahalanobis depth", {
  expect_identical(outlyingness(c(a = 0.5, b = 0.2, c = NA)), c(a = 1, b = 4, c = NA))
  expect_identical(outlyingness(numeric(0)), numeric(0))
  expect_error(outlyingness(c(0.5, -1e-300)), "negative", class = "varnex_error_value")
  data <- cbind(x = c(1, 3, 2, 5, 4, 7), y = c(2, 1, 4, 3, 6, 5))
  expect_equal(unname(outlyingness(depth_mahalanobis(data))),
               unname(mahalanobis(data, colMeans(data), cov(data))), tolerance = 1e-12)
})

test_that("outlyingness() of a depth of 0 is Inf, its limit", {
  cases <- list(
    list(0, Inf), list(-0, Inf),
    list(c(a = 0, b = 0.5, c = NA, d = NaN), c(a = Inf, b = 1, c = NA, d = NaN)),
    list(c(FALSE, TRUE), c(Inf, 0)), list(c(0L, 1L, 0L), c(Inf, 0, Inf)),
    list(matrix(c(0, 0.25), 1), c(Inf, 3))
  )
  for (case in cases) {
    expect_identical(outlyingness(case[[1]]), case[[2]], info = format(case[[1]]))
  }
  # A point outside the data's hull, as the Tukey depth reports it.
  expect_identical(outlyingness(depth_tukey(c(9, 9), iris[, 1:2], seed = 1)), Inf)
  # Negative values remain errors, zero elsewhere in the vector or not.
  expect_error(outlyingness(c(0, -0.5)), "negative", class = "varnex_error_value")
})
