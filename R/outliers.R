#' Flag outliers by depth
#'
#' Computes the depth of each row of `x` within `data` and flags the rows
#' whose outlyingness \eqn{1/D - 1} exceeds a cut-off, reporting for every
#' row its depth, outlyingness, the cut-off and the verdict.
#'
#' @section Default cut-offs:
#' The default cut-off is the `level` quantile of the outlyingness of a
#' point drawn from a multivariate normal distribution, so that about
#' `1 - level` of clean normal data (2.5% at the default) is flagged:
#' * Mahalanobis depth: the outlyingness is the squared Mahalanobis
#'   distance, and the cut-off is the chi-square quantile
#'   `qchisq(level, d)` for `d` columns. With the default mean and
#'   covariance a group of outliers inflates the covariance and can hide
#'   itself (masking); pass robust `mu` and `sigma` through `...` (e.g. from
#'   `MASS::cov.rob()`) or use the projection depth.
#' * Projection depth: the outlyingness uses the raw median absolute
#'   deviation (without the factor 1.4826). At the normal distribution the
#'   largest standardised projection of a point equals its Mahalanobis
#'   distance divided by `qnorm(0.75)`, so the cut-off is
#'   `sqrt(qchisq(level, d)) / qnorm(0.75)`, i.e. \eqn{1.4826
#'   \sqrt{\chi^2_{d, level}}}. The Monte Carlo estimate can only
#'   underestimate the outlyingness, which makes the flags conservative.
#'
#' The Tukey, simplicial and spatial depths have no such reference
#' distribution (and the Tukey and simplicial depths of an observation are
#' at least \eqn{1/n}-sized steps), so for them `cutoff` must be given;
#' for two-dimensional data [bagplot()] flags outliers by the Tukey depth.
#'
#' @inheritParams depth
#' @param method The depth notion, as in [depth()]; the Mahalanobis depth by
#'   default.
#' @param level The share of clean normal data that the default cut-off
#'   keeps, strictly between 0 and 1.
#' @param cutoff `NULL` for the default cut-off of `method`, or a positive
#'   number: rows with outlyingness above it are flagged. A depth cut-off
#'   `D0` corresponds to `cutoff = 1 / D0 - 1`.
#' @param ... Further arguments for the depth function of `method`, such as
#'   `seed`, or `mu` and `sigma` for the Mahalanobis depth.
#' @return A data frame with one row per row of `x`, in order, and the
#'   columns `row` (the row number in `x`), `depth`, `outlyingness` (`Inf`
#'   for depth zero), `cutoff` and `outlier` (`TRUE` where the outlyingness
#'   exceeds the cut-off, `NA` for rows with missing values). Its row names
#'   follow the naming rule of [depth()]. The attribute `"method"` holds the
#'   notion.
#' @family tools
#' @export
#' @examples
#' set.seed(1)
#' x <- rbind(matrix(rnorm(200), ncol = 2), c(4, -4), c(5, 5))
#' flags <- depth_outliers(x)
#' flags[flags$outlier, ]
#' # robust: projection depth, consistent cut-off at the normal
#' flags <- depth_outliers(x, method = "projection", seed = 1)
#' flags[flags$outlier, ]
#' # any notion with a cut-off of your own, here Tukey depth below 1%
#' subset(depth_outliers(x, method = "tukey", cutoff = 1 / 0.01 - 1), outlier)
depth_outliers <- function(x, data = x, method = "mahalanobis", level = 0.975,
                           cutoff = NULL, ...) {
  call <- match.call()
  method <- resolve_method(method, call)
  if (!is.numeric(level) || length(level) != 1L || is.na(level) || level <= 0 || level >= 1) {
    abort_varnex("`level` must be a single number strictly between 0 and 1.",
                 "varnex_error_argument", call)
  }
  if (!is.null(cutoff) &&
      (!is.numeric(cutoff) || length(cutoff) != 1L || is.na(cutoff) || cutoff <= 0)) {
    abort_varnex("`cutoff` must be NULL or a single positive number.",
                 "varnex_error_argument", call)
  }
  if (is.null(cutoff) && !method %in% c("mahalanobis", "projection")) {
    abort_varnex(
      sprintf("The %s depth has no default cut-off; give `cutoff` (outlyingness 1/D - 1), or use method \"mahalanobis\" or \"projection\".",
              tolower(method_label(method))),
      "varnex_error_argument", call
    )
  }
  d <- depth(x, data, method = method, ...)
  p <- ncol(as_numeric_matrix(data, "data", call))
  if (is.null(cutoff)) {
    cutoff <- switch(method,
                     mahalanobis = stats::qchisq(level, p),
                     projection = sqrt(stats::qchisq(level, p)) / stats::qnorm(0.75))
  }
  o <- ifelse(d > 0, 1 / d - 1, Inf)
  out <- data.frame(row = seq_along(d), depth = unname(d), outlyingness = unname(o),
                    cutoff = rep(cutoff, length(d)), outlier = unname(o > cutoff))
  if (!is.null(names(d))) {
    row.names(out) <- names(d)
  }
  attr(out, "method") <- method
  out
}
