# Mahalanobis depth with estimated or supplied centre and scatter.

set.seed(20240611)
cloud <- matrix(rnorm(60), ncol = 3) %*% matrix(c(2, 0.5, -0.3, 0, 1, 0.8, 0, 0, 0.6), 3)
queries <- rbind(matrix(rnorm(15, sd = 2), ncol = 3), cloud[1:2, ])
spd <- matrix(c(2, 0.3, -0.2, 0.3, 1.5, 0.4, -0.2, 0.4, 1), 3)

test_that("argument errors come in order with their messages and classes", {
  collinear <- cbind(cloud[, 1:2], 5L)
  cases <- list(
    # The column test comes first, even before n > d.
    list("columns", "Rcpp::exception",
         "x and data must have the same number of columns (dimension d).",
         function() native_mahalanobis(queries[, 1:2], cloud[1:2, ], mu = "a")),
    list("n equal to d, with mu and sigma given", "Rcpp::exception",
         "data must have more rows than columns (n > d) to estimate covariance.",
         function() native_mahalanobis(queries, cloud[1:3, ], mu = rep(0, 3), sigma = diag(3))),
    list("no data rows", "Rcpp::exception",
         "data must have more rows than columns (n > d) to estimate covariance.",
         function() native_mahalanobis(queries, cloud[0, ])),
    list("mu of type character, before its length", "Rcpp::not_compatible",
         "Not compatible with requested type: [type=character; target=double].",
         function() native_mahalanobis(queries, cloud, mu = c("a", "b"), sigma = "bad")),
    list("mu of type list", "Rcpp::not_compatible",
         "Not compatible with requested type: [type=list; target=double].",
         function() native_mahalanobis(queries, cloud, mu = list(0, 0, 0))),
    list("mu of length d + 1, before sigma", "Rcpp::exception",
         "mu must have length equal to the dimension d.",
         function() native_mahalanobis(queries, cloud, mu = rep(0, 4), sigma = "bad")),
    list("estimated covariance singular", "Rcpp::exception",
         paste("Covariance matrix estimated from data is not positive definite.",
               "Check for collinear columns or supply sigma explicitly."),
         function() native_mahalanobis(queries, collinear)),
    list("estimated covariance singular, no query rows", "Rcpp::exception",
         paste("Covariance matrix estimated from data is not positive definite.",
               "Check for collinear columns or supply sigma explicitly."),
         function() native_mahalanobis(queries[0, ], collinear)),
    list("sigma a character vector: shape before type", "Rcpp::not_a_matrix",
         "Not a matrix.",
         function() native_mahalanobis(queries, cloud, sigma = c("a", "b"))),
    list("sigma a plain numeric vector", "Rcpp::not_a_matrix", "Not a matrix.",
         function() native_mahalanobis(queries, cloud, sigma = as.vector(spd))),
    list("sigma a data frame", "Rcpp::not_a_matrix", "Not a matrix.",
         function() native_mahalanobis(queries, cloud, sigma = as.data.frame(spd))),
    list("sigma a character matrix of the wrong size: type before size",
         "Rcpp::not_compatible",
         "Not compatible with requested type: [type=character; target=double].",
         function() native_mahalanobis(queries, cloud, sigma = matrix("a", 2, 2))),
    list("sigma of the wrong size", "Rcpp::exception", "sigma must be a d x d matrix.",
         function() native_mahalanobis(queries, cloud, sigma = diag(2))),
    list("sigma 3 x 4", "Rcpp::exception", "sigma must be a d x d matrix.",
         function() native_mahalanobis(queries, cloud, sigma = matrix(1, 3, 4))),
    list("sigma negative definite", "Rcpp::exception",
         "Supplied sigma is not positive definite.",
         function() native_mahalanobis(queries, cloud, sigma = -spd)),
    list("sigma zero", "Rcpp::exception", "Supplied sigma is not positive definite.",
         function() native_mahalanobis(queries, cloud, sigma = matrix(0, 3, 3))),
    list("sigma singular", "Rcpp::exception", "Supplied sigma is not positive definite.",
         function() native_mahalanobis(queries, cloud, sigma = diag(c(1, 0, 1))))
  )
  for (case in cases) {
    e <- native_error(case[[4]]())
    expect_identical(class(e), c(case[[2]], "C++Error", "error", "condition"),
                     info = case[[1]])
    expect_identical(conditionMessage(e), case[[3]], info = case[[1]])
  }
  # The singular estimate is no obstacle once sigma is supplied.
  expect_length(native_mahalanobis(queries, collinear, sigma = spd), nrow(queries))
})

test_that("depths agree with R's mahalanobis() and cov()", {
  expect_equal(native_mahalanobis(queries, cloud),
               1 / (1 + mahalanobis(queries, colMeans(cloud), cov(cloud))),
               tolerance = 1e-12)
  mu <- c(1, -2, 0.5)
  # With mu given and sigma estimated, the covariance stays centred on the
  # column means of the data.
  expect_equal(native_mahalanobis(queries, cloud, mu = mu),
               1 / (1 + mahalanobis(queries, mu, cov(cloud))), tolerance = 1e-12)
  expect_equal(native_mahalanobis(queries, cloud, sigma = spd),
               1 / (1 + mahalanobis(queries, colMeans(cloud), spd)), tolerance = 1e-12)
  expect_equal(native_mahalanobis(queries, cloud, mu = mu, sigma = spd),
               1 / (1 + mahalanobis(queries, mu, spd)), tolerance = 1e-12)
  # One column.
  expect_equal(native_mahalanobis(queries[, 2, drop = FALSE], cloud[, 2, drop = FALSE]),
               1 / (1 + (queries[, 2] - mean(cloud[, 2]))^2 / var(cloud[, 2])),
               tolerance = 1e-12)
})

test_that("only the lower triangle of sigma is read", {
  lower_only <- spd
  lower_only[upper.tri(lower_only)] <- c(99, -7, 0)
  expect_identical(native_mahalanobis(queries, cloud, sigma = lower_only),
                   native_mahalanobis(queries, cloud, sigma = spd))
  # A lower triangle alone is a complete sigma.
  lower_only[upper.tri(lower_only)] <- 0
  expect_identical(native_mahalanobis(queries, cloud, sigma = lower_only),
                   native_mahalanobis(queries, cloud, sigma = spd))

  nan_above <- spd
  nan_above[1, 3] <- NaN
  expect_identical(native_mahalanobis(queries, cloud, sigma = nan_above),
                   native_mahalanobis(queries, cloud, sigma = spd))
  # NaN on or below the diagonal is no factorisation failure: it spreads.
  for (pos in list(c(3, 1), c(2, 2), c(3, 3))) {
    nan_lower <- spd
    nan_lower[pos[1], pos[2]] <- NaN
    depth <- native_mahalanobis(queries, cloud, sigma = nan_lower)
    expect_length(depth, nrow(queries))
    expect_true(all(is.nan(depth)), info = paste(pos, collapse = ","))
  }
})

test_that("mu may have any shape and storage type convertible to double", {
  mu <- c(1, -2, 0)
  expected <- native_mahalanobis(queries, cloud, mu = mu)
  expect_identical(native_mahalanobis(queries, cloud, mu = matrix(mu, 1)), expected)
  expect_identical(native_mahalanobis(queries, cloud, mu = matrix(mu, 3)), expected)
  expect_identical(native_mahalanobis(queries, cloud, mu = as.integer(mu)), expected)
  expect_identical(native_mahalanobis(queries, cloud, mu = c(TRUE, FALSE, TRUE)),
                   native_mahalanobis(queries, cloud, mu = c(1, 0, 1)))
})

test_that("exact values at the centre, under the identity and without columns", {
  mu <- c(0.3, -1.7, 2.9)
  expect_identical(native_mahalanobis(rbind(mu, mu), cloud, mu = mu), c(1, 1))
  expect_identical(native_mahalanobis(rbind(mu), cloud, mu = mu, sigma = spd), 1)
  expect_identical(native_mahalanobis(matrix(c(3, 4), 1), cloud[, 1:2], mu = c(0, 0),
                                      sigma = diag(2)), 1 / 26)
  expect_identical(native_mahalanobis(matrix(numeric(0), 4, 0), matrix(numeric(0), 2, 0)),
                   rep(1, 4))
  expect_identical(native_mahalanobis(queries[0, ], cloud), numeric(0))
  expect_identical(native_mahalanobis(queries[0, ], cloud, mu = mu, sigma = spd), numeric(0))
})

test_that("a constant integer column makes the estimate singular", {
  constant <- cbind(cloud[, 1:2], 5L)
  expect_error(native_mahalanobis(queries, constant), "Covariance matrix estimated", fixed = TRUE)
  expect_equal(native_mahalanobis(queries, constant, sigma = spd),
               1 / (1 + mahalanobis(queries, colMeans(constant), spd)), tolerance = 1e-12)
})

test_that("NaN and infinite values give NaN or zero depths without an error", {
  with_nan <- queries
  with_nan[2, 3] <- NaN
  depth <- native_mahalanobis(with_nan, cloud)
  expect_true(is.nan(depth[2]))
  expect_identical(depth[-2], native_mahalanobis(queries[-2, ], cloud))
  nan_data <- cloud
  nan_data[5, 1] <- NaN
  expect_true(all(is.nan(native_mahalanobis(queries, nan_data))))
  expect_identical(native_mahalanobis(matrix(c(Inf, -Inf), 2), matrix(c(0, 1, 2), 3),
                                      mu = 0, sigma = matrix(1)), c(0, 0))
})

test_that("the user-facing function gives the routine's depths", {
  frame <- as.data.frame(cloud)
  expect_identical(unname_depth(depth_mahalanobis(frame)), native_mahalanobis(cloud, cloud))
  expect_identical(unname_depth(depth_mahalanobis(queries, frame, mu = 1:3, sigma = spd)),
                   native_mahalanobis(queries, cloud, mu = 1:3, sigma = spd))
  # A plain vector is one point.
  expect_identical(depth_values(depth_mahalanobis(queries[3, ], cloud)),
                   native_mahalanobis(queries[3, , drop = FALSE], cloud))
})
