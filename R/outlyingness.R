#' Depth to outlyingness
#'
#' Turns depth values \eqn{D} into outlyingness values \eqn{1/D - 1}. For the
#' Mahalanobis depth this gives back the squared Mahalanobis distance, for the
#' projection depth the largest standardised projection distance.
#'
#' A depth of exactly 0 (a point outside the convex hull of the data for the
#' Tukey and the simplicial depth, or a point at infinity) gives `Inf`, the
#' limit of \eqn{1/D - 1} as \eqn{D} falls to 0. `NA` and `NaN` stay `NA`
#' and `NaN`. A negative depth is an error: no depth function of the package
#' returns one (their results are clamped to \[0, 1\]).
#'
#' @param depth A numeric vector of depth values, as returned by any depth
#'   function of the package.
#' @return A plain numeric vector of the same length, with the names of
#'   `depth`. The record of a depth result ([provenance()]) is not carried
#'   over: an outlyingness is no depth, and the record stays with the depths
#'   it came from.
#' @export
#' @examples
#' d <- depth_mahalanobis(iris[, 1:4])
#' o <- outlyingness(d)
#' head(sort(o, decreasing = TRUE))
#' # a point outside the data's hull has Tukey depth 0: infinitely outlying
#' outlyingness(depth_tukey(c(10, 10), iris[, 1:2], seed = 1))
outlyingness <- function(depth) {
  if (!is.numeric(depth) && !is.logical(depth)) {
    abort_varnex(sprintf("`depth` must be a numeric vector, not %s.", class(depth)[1]),
                 "varnex_error_type", match.call())
  }
  if (any(depth < 0, na.rm = TRUE)) {
    abort_varnex("`depth` has negative values; depths lie in [0, 1].", "varnex_error_value",
                 match.call())
  }
  keep <- names(depth)
  zero <- which(depth == 0)
  if (length(zero) > 0L) {
    depth <- as.double(depth)
    depth[zero] <- 1
  }
  out <- native(depth_outlyingness, match.call())(depth)
  out[zero] <- Inf
  names(out) <- keep
  out
}
