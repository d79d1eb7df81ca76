# The Mahalanobis depth with the reweighted MCD centre and scatter.

test_that("the MCD depth is consistent at the normal and resists contamination", {
  set.seed(3)
  clean <- matrix(rnorm(2000 * 2), ncol = 2)
  probe <- rbind(c(0, 0), c(1, 0), c(2, 2), c(0, -3))
  # Consistency factors: the raw MCD covariance of the central half would be
  # about half the true one, and every depth far too low.
  expect_equal(depth_values(depth_mahalanobis(probe, clean, scatter = "mcd")),
               1 / (1 + rowSums(probe^2)), tolerance = 0.06)
  # 30% far contamination moves the moment estimate, not the MCD.
  dirty <- rbind(clean[1:700, ], matrix(rnorm(300 * 2, sd = 0.2), ncol = 2) + 8)
  centres <- rbind(c(0, 0), c(8, 8))
  robust <- depth_mahalanobis(centres, dirty, scatter = "mcd")
  expect_gt(robust[1], 0.95)
  expect_lt(robust[2], 1 / (1 + 2 * qchisq(0.999, 2)))
  expect_gt(depth_mahalanobis(centres, dirty)[2], 0.1)
})

test_that("MCD depths repeat, leave R's generator alone and follow affine maps", {
  set.seed(9)
  x <- matrix(rnorm(80 * 3), ncol = 3) %*% matrix(c(2, 0.5, 0, 0, 1, 0.3, 0, 0, 0.5), 3)
  set.seed(1)
  before <- .Random.seed
  a <- depth_mahalanobis(x, scatter = "mcd")
  expect_identical(.Random.seed, before)
  expect_identical(depth_mahalanobis(x, scatter = "MCD"), a)
  # An affine image of the data has the same depths.
  map <- matrix(c(1, 2, 0, -1, 1, 0.5, 3, 0, 1), 3)
  moved <- sweep(x %*% map, 2L, c(10, -5, 100), "+")
  expect_equal(depth_mahalanobis(moved, scatter = "mcd"), a, tolerance = 1e-8)
  # Data of extreme scale are rescaled first; the estimate follows.
  expect_equal(depth_mahalanobis(x * 1e-200, scatter = "mcd"), a, tolerance = 1e-8)
  # Given arguments win; what is missing comes from the MCD.
  expect_identical(depth_mahalanobis(x, mu = rep(0, 3), sigma = diag(3), scatter = "mcd"),
                   depth_mahalanobis(x, mu = rep(0, 3), sigma = diag(3)))
  expect_false(isTRUE(all.equal(depth_mahalanobis(x, mu = rep(0, 3), scatter = "mcd"), a)))
  # depth() passes the estimate on, and drops the seed as for every exact notion.
  expect_identical(depth(x, method = "mahalanobis", scatter = "mcd", seed = 4), a)
})

test_that("bad scatter arguments and data the MCD cannot handle are classed errors", {
  x <- matrix(rnorm(40), ncol = 2)
  cases <- list(
    list(quote(depth_mahalanobis(x, scatter = "robust")), "varnex_error_argument"),
    list(quote(depth_mahalanobis(x, scatter = 1)), "varnex_error_argument"),
    list(quote(depth_mahalanobis(x, scatter = NA_character_)), "varnex_error_argument"),
    # 2d + 1 = 5 observations at least
    list(quote(depth_mahalanobis(x, x[1:4, ], scatter = "mcd")), "varnex_error_argument"),
    # 12 of 20 rows on a line: an exact fit, a singular MCD scatter
    list(quote(depth_mahalanobis(x, rbind(cbind(1:12, 2 * (1:12)), x[1:8, ]),
                                 scatter = "mcd")), "varnex_error_singular")
  )
  for (case in cases) {
    expect_error(eval(case[[1]]), class = case[[2]], info = deparse(case[[1]]))
  }
})
