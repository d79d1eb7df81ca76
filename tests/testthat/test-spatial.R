# Spatial depth: one minus the length of the mean unit vector from the
# observations to the query point.

cross <- rbind(c(1, 0), c(-1, 0), c(0, 1), c(0, -1))

test_that("known values on small clouds", {
  cases <- list(
    list("cross, centre", cross, c(0, 0), 1),
    list("cross, on an observation", cross, c(1, 0), (2 - sqrt(2)) / 3),
    list("cross, outside", cross, c(2, 0), 1 / 2 - 1 / sqrt(5)),
    list("cross, between", cross, c(0.5, 0.5), 1 - 1 / sqrt(5)),
    list("line, middle", cbind(c(0, 2)), 1, 1),
    list("line, on an end", cbind(c(0, 2)), 0, 0),
    list("line, outside", cbind(c(0, 2)), 3, 0),
    list("all observations within 1e-10", cbind(c(0, 5e-11, -5e-11)), 0, 0),
    # At exactly 1e-10 an observation counts: the two unit vectors cancel.
    list("distance exactly 1e-10", cbind(c(0, 2e-10)), 1e-10, 1)
  )
  for (case in cases) {
    data <- case[[2]]
    x <- matrix(case[[3]], 1, ncol(data))
    expect_equal(native_spatial(x, data), case[[4]], tolerance = 1e-14, info = case[[1]])
  }
  # Where the unit vectors cancel or align exactly, the value is exact.
  expect_identical(native_spatial(rbind(c(0, 0)), rbind(cross, cross)), 1)
  expect_identical(native_spatial(cbind(c(9, -1)), cbind(c(0, 1, 2, 5, 0))), c(0, 0))
})

test_that("depths agree with the formula evaluated in R", {
  set.seed(31)
  data <- matrix(rnorm(300 * 3), ncol = 3)
  data[, 2] <- data[, 2] + data[, 1]
  # Query points on observations exercise the left-out rule.
  x <- rbind(matrix(rnorm(20 * 3, sd = 2), ncol = 3), data[c(1, 150, 300), ],
             c(50, -50, 0))
  expect_equal(native_spatial(x, data), spatial_reference(x, data), tolerance = 1e-13)
  # More coordinates than are summed in one pass, and a column of zeros.
  wide <- cbind(matrix(rnorm(130 * 10), ncol = 10), 0)
  expect_equal(native_spatial(wide[1:7, ] + 0.1, wide),
               spatial_reference(wide[1:7, ] + 0.1, wide), tolerance = 1e-13)
  dup <- rbind(data[1:50, ], data[1:50, ])
  expect_equal(native_spatial(dup[1:5, ], dup), spatial_reference(dup[1:5, ], dup),
               tolerance = 1e-13)
})

test_that("empty shapes and NaN", {
  expect_identical(native_spatial(matrix(numeric(0), 0, 2), cross), numeric(0))
  expect_identical(native_spatial(matrix(numeric(0), 3, 0), matrix(numeric(0), 2, 0)),
                   c(0, 0, 0))
  nan_query <- rbind(c(0.2, NaN), c(0.2, 0.1))
  depth <- native_spatial(nan_query, cross)
  expect_true(is.nan(depth[1]))
  expect_identical(depth[2], native_spatial(nan_query[2, , drop = FALSE], cross))
  nan_data <- rbind(cross, c(NaN, 0))
  expect_true(all(is.nan(native_spatial(rbind(c(0, 0), c(3, 3)), nan_data))))
})

test_that("argument errors come in order", {
  cases <- list(
    list("columns", "x and data must have the same number of columns.",
         function() native_spatial(matrix(0, 1, 3), cross)),
    list("one row of another width", "x and data must have the same number of columns.",
         function() native_spatial(matrix(0, 1, 3), cross[1, , drop = FALSE])),
    list("one row", "data must have at least 2 rows.",
         function() native_spatial(matrix(0, 1, 2), cross[1, , drop = FALSE])),
    list("no rows", "data must have at least 2 rows.",
         function() native_spatial(matrix(0, 0, 2), cross[0, ]))
  )
  for (case in cases) {
    e <- tryCatch(case[[3]](), error = identity)
    expect_identical(class(e), c("Rcpp::exception", "C++Error", "error", "condition"),
                     info = case[[1]])
    expect_identical(conditionMessage(e), case[[2]], info = case[[1]])
  }
})

test_that("the user-facing function gives the routine's depths", {
  frame <- data.frame(a = cross[, 1], b = cross[, 2], row.names = letters[1:4])
  expect_identical(depth_values(depth_spatial(frame)),
                   setNames(native_spatial(cross, cross), letters[1:4]))
  expect_identical(depth_values(depth_spatial(c(0.5, 0.5), frame)),
                   native_spatial(rbind(c(0.5, 0.5)), cross))
})
