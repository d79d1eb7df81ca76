#' Mahalanobis depth
#'
#' Depth of each query point based on its squared Mahalanobis distance
#' \eqn{q(x) = (x - \mu)^T \Sigma^{-1} (x - \mu)} from a centre \eqn{\mu}
#' under a scatter matrix \eqn{\Sigma}: \eqn{D(x) = 1 / (1 + q(x))}.
#'
#' The depth is exact and deterministic. When `mu` or `sigma` is `NULL` it is
#' estimated from `data` by the column means and the sample covariance
#' (divisor \eqn{n - 1}); the covariance is always centred on the column
#' means of `data`, also when `mu` is given. Only the lower triangle of
#' `sigma` is read, but every element must be finite.
#'
#' The scatter matrix (estimated or given) must be positive definite and
#' not singular to working precision: when the reciprocal condition number
#' ([rcond()]) of its correlation form is below `1e-12` (columns that are
#' constant or nearly collinear), the depth could be off in its fourth digit or worse,
#' and the call is an error of class `"varnex_error_singular"`, much as
#' [solve()] refuses such a matrix. The test does not depend on the units
#' of the columns. `data` needs more rows than columns.
#'
#' @section Robust location and scatter:
#' The mean and the covariance are pulled towards outliers, which then look
#' less outlying than they are (masking). With `scatter = "mcd"` whatever of
#' `mu` and `sigma` is not given is taken from the minimum covariance
#' determinant estimate (Rousseeuw 1984): the mean and the covariance of the
#' \eqn{h = \lfloor (n + d + 1) / 2 \rfloor} observations whose covariance
#' has the smallest determinant, found by the FastMCD algorithm of Rousseeuw
#' and Van Driessen (1999), multiplied by a consistency factor for the normal
#' distribution and a small-sample factor, and then reweighted: the mean and
#' covariance of the observations whose squared robust distance is below
#' `qchisq(0.975, d)`, corrected again. This is [robustbase::covMcd()] with
#' its defaults; it resists up to half of the data being outliers (Hubert and
#' Debruyne 2010 review the estimator). FastMCD draws random subsets from a
#' fixed seed of its own, so the depths repeat and R's random state is left
#' untouched. The MCD needs at least \eqn{2d + 1} observations; data of
#' which half or more lie on a hyperplane have a singular MCD scatter, an
#' error of class `"varnex_error_singular"`.
#'
#' @references
#' Rousseeuw, P. J. (1984). Least median of squares regression. *Journal of
#' the American Statistical Association*, 79, 871--880.
#'
#' Rousseeuw, P. J. and Van Driessen, K. (1999). A fast algorithm for the
#' minimum covariance determinant estimator. *Technometrics*, 41, 212--223.
#'
#' Hubert, M. and Debruyne, M. (2010). Minimum covariance determinant.
#' *Wiley Interdisciplinary Reviews: Computational Statistics*, 2, 36--43.
#'
#' @param x Query points: a numeric matrix or a data frame of numeric columns
#'   (one point per row), or a numeric vector holding one point (or, when
#'   `data` has a single column, one univariate point per element).
#' @param data The data cloud, in the same forms as `x`; by default `x`
#'   itself. It must not contain missing values.
#' @param mu Optional centre, a numeric vector of length `ncol(data)`.
#' @param sigma Optional scatter matrix, `ncol(data)` x `ncol(data)`,
#'   positive definite.
#' @param scatter How `mu` and `sigma` are estimated from `data` when not
#'   given: `"moment"` (default) for the column means and the sample
#'   covariance, `"mcd"` for the reweighted minimum covariance determinant
#'   estimate (see the section on robust location and scatter).
#' @return A depth result: a numeric vector of class `"varnex_depth"` with
#'   one depth per row of `x`, named by the row names of `x` (see "Names" in
#'   [depth()]); `NA` for rows of `x` with missing values. Arithmetic,
#'   comparisons, indexing, [sort()], [matrix()] and [data.frame()] treat it
#'   as a plain numeric vector, and [as.numeric()] gives the bare values.
#'   It also records how the values were made, shown by `print()` on one
#'   line below the values and returned by [provenance()]: the notion; the
#'   engine (`"exact"`, `"refined"`, `"shared"` or `"random"`) and whether
#'   the values are exact; for estimates the seed actually used (also when
#'   `seed = NULL` drew it: passed back as `seed`, it gives the same
#'   values), the least and the greatest number of directions or simplices
#'   per point, and the side of the exact depth they lie on (the Tukey and
#'   the projection estimates are upper bounds, the simplicial estimate is
#'   unbiased); for the Mahalanobis depth where its centre and its scatter
#'   came from (`"moment"`, `"mcd"` or `"given"`). Subsets keep the record;
#'   arithmetic gives plain numbers.
#' @family depth functions
#' @export
#' @examples
#' d <- depth_mahalanobis(iris[, 1:4])
#' d[1:3]                      # the values and how they were made
#' provenance(d[1:3])$scatter
#' as.numeric(d[1:3])          # the bare values
#' head(sort(d, decreasing = TRUE))
#' # the depth agrees with base R's mahalanobis()
#' all.equal(as.numeric(d), 1 / (1 + mahalanobis(iris[, 1:4], colMeans(iris[, 1:4]),
#'                                              cov(iris[, 1:4]))))
#' # robust centre and scatter: the 14 planted outliers of hbk stand out
#' hbk <- robustbase::hbk[, 1:3]
#' o <- outlyingness(depth_mahalanobis(hbk, scatter = "mcd"))
#' which(o > qchisq(0.975, 3))
depth_mahalanobis <- function(x, data = x, mu = NULL, sigma = NULL, scatter = "moment") {
  call <- match.call()
  scatter <- resolve_scatter(scatter, call)
  points <- prepare_points(x, data, call)
  check_rows(points$data, "mahalanobis", call = call)
  # mu and sigma are in the units of data, so they follow its rescaling;
  # sigma holds squares.
  mu <- data_unit_argument(mu, "mu", points$scale, call)
  sigma <- data_unit_argument(sigma, "sigma", 2 * points$scale, call)
  # Where the centre and the scatter come from, for the result's record.
  sources <- c(centre = if (is.null(mu)) scatter else "given",
               scatter = if (is.null(sigma)) scatter else "given")
  if (scatter == "mcd" && (is.null(mu) || is.null(sigma))) {
    # Estimated on the rescaled data, so already in its units.
    robust <- mcd_estimate(points$data, call)
    if (is.null(mu)) mu <- robust$mu
    if (is.null(sigma)) sigma <- robust$sigma
  }
  check_location_scatter(mu, sigma, points$data, call)
  values <- evaluate_rows(points, function(q) {
    native(mahalanobis_depth_cpp, call)(q, points$data, mu, sigma)
  })
  new_depth_result(values, "mahalanobis", "exact", centre = sources[["centre"]],
                   scatter = sources[["scatter"]])
}

# A numeric (or logical) vector or matrix, finite, multiplied by 2^k; NULL
# stays NULL. Its length and shape are judged by check_location_scatter().
data_unit_argument <- function(value, arg, k, call = NULL) {
  if (is.null(value)) {
    return(NULL)
  }
  if (!(is.numeric(value) || is.logical(value)) ||
      (!is.null(dim(value)) && length(dim(value)) != 2L)) {
    abort_varnex(sprintf("`%s` must be NULL or a numeric %s, not %s.", arg,
                         if (arg == "sigma") "matrix" else "vector", describe_value(value)),
                 "varnex_error_type", call)
  }
  if (inherits(value, "integer64")) {
    value <- integer64_as_double(value, sprintf("`%s`", arg), call)
  }
  check_finite(value, arg, call)
  times_pow2(value, k)
}

# The length of mu and the shape of sigma, and the scatter that will be
# inverted (sigma, or the covariance of the data): positive definite and
# not singular to within rounding (check_scatter()).
check_location_scatter <- function(mu, sigma, data, call = NULL) {
  d <- ncol(data)
  if (!is.null(mu) && length(mu) != d) {
    abort_varnex(sprintf("`mu` has length %d but `data` has %d columns; give one value per column.",
                         length(mu), d), "varnex_error_dimension", call)
  }
  if (is.null(sigma)) {
    check_scatter(stats::cov(data), "estimated", call)
  } else {
    if (!is.matrix(sigma) || nrow(sigma) != d || ncol(sigma) != d) {
      shape <- if (is.matrix(sigma)) {
        sprintf("a %d x %d matrix", nrow(sigma), ncol(sigma))
      } else {
        sprintf("a vector of length %d", length(sigma))
      }
      abort_varnex(sprintf(paste0("`sigma` must be a %d x %d matrix (one row and column per ",
                                  "column of `data`), not %s."),
                           d, d, shape), "varnex_error_dimension", call)
    }
    check_scatter(sigma, "sigma", call)
  }
  invisible(NULL)
}

# The scatter is inverted through its Cholesky factor, which accepts a
# matrix singular to within rounding and then gives depths without a
# correct digit (0.39 for a depth of 0.005 on nearly collinear columns).
# Such a matrix is refused: judged by the reciprocal condition number of
# its correlation form, which the units of the columns do not change, so
# that ordinary data, however scaled, pass. Below 1e-12 the depth could
# carry a relative error of more than about 1e-4. Only the lower triangle
# counts, as for the routine.
scatter_rcond_limit <- 1e-12

check_scatter <- function(s, what, call = NULL) {
  s <- unname(s)
  s[upper.tri(s)] <- t(s)[upper.tri(s)]
  v <- diag(s)
  definite <- all(is.finite(s)) && all(v > 0)
  rc <- 0
  if (definite) {
    r <- s / sqrt(v) / rep(sqrt(v), each = length(v))
    definite <- !is.null(tryCatch(chol(r), error = function(e) NULL))
    if (definite) {
      rc <- rcond(r)
    }
  }
  if (definite && rc >= scatter_rcond_limit) {
    return(invisible(NULL))
  }
  message <- if (what == "estimated") {
    sprintf(paste0("The covariance matrix of `data` is singular%s: some columns are constant or ",
                   "(nearly) collinear. Remove or combine them, or give `sigma`."),
            if (definite) {
              sprintf(paste0(" to working precision (reciprocal condition number %.2g of its ",
                             "correlation matrix)"), rc)
            } else {
              ""
            })
  } else if (!definite) {
    "`sigma` is not positive definite."
  } else {
    sprintf(paste0("`sigma` is singular to working precision (reciprocal condition number %.2g ",
                   "of its correlation matrix)."),
            rc)
  }
  abort_varnex(message, "varnex_error_singular", call)
}
