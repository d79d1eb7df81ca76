#' Data depth, one interface for all notions
#'
#' `depth()` computes the depth of each row of `x` with respect to the data
#' cloud `data` by one of the five notions of the package and passes further
#' arguments on to the function of that notion.
#'
#' @section Input:
#' `x` and `data` may be numeric (or logical) matrices, data frames whose
#' columns are all numeric (or logical), or numeric vectors. A vector `x` is
#' one point when `data` has several columns, and a set of univariate points
#' when `data` has one column. The row names of `x` (or the names of a vector
#' `x` with one column of data) become the names of the result.
#'
#' @section Missing values:
#' A row of `x` with a missing value gets `NA` and is not evaluated; the
#' other rows are computed exactly as without it (a Monte Carlo row keeps
#' its seed). A missing value in `data` is an error: remove such rows first,
#' e.g. with [stats::na.omit()].
#'
#' @section Errors:
#' Errors raised by the R layer carry the class `"varnex_error"` and one of
#' the subclasses `"varnex_error_type"` (an argument of the wrong kind, e.g. a
#' data frame with a non-numeric column, whose name the message gives),
#' `"varnex_error_dimension"` (`x` and `data` of different dimension),
#' `"varnex_error_missing"` (missing values in `data`),
#' `"varnex_error_argument"` (a bad scalar argument such as `tol`,
#' `batch_size` or `seed`) and `"varnex_error_option"` (a bad value of one of
#' the options in [varnex_options]). The R layer checks the arguments that
#' it can judge alone before any computation. What only the native routines
#' can judge, e.g. too few observations for the dimension or a scatter matrix
#' that is not positive definite, reaches the user unchanged, as an error of
#' class `"Rcpp::exception"` with the routine's message.
#'
#' @inheritParams depth_mahalanobis
#' @param method The depth notion: one of `"tukey"`, `"projection"`,
#'   `"simplicial"`, `"spatial"` or `"mahalanobis"`.
#' @param ... Further arguments for the depth function of `method`, such as
#'   `seed` for the Monte Carlo depths or `mu` and `sigma` for the
#'   Mahalanobis depth, `exact` for the Tukey and the simplicial depth, or
#'   `directions` (shared directions) for the Tukey and the projection depth.
#'   A `seed` and `exact` are ignored by the exact notions (spatial and
#'   Mahalanobis), so that one call works for all five.
#' @inherit depth_mahalanobis return
#' @seealso [depth_tukey()], [depth_projection()], [depth_simplicial()],
#'   [depth_spatial()], [depth_mahalanobis()], [outlyingness()];
#'   [depth_contour()] and [dd_plot()] for pictures; [varnex_options] for
#'   threads, long runs, future plans and reproducibility.
#' @export
#' @examples
#' depth(iris[1:3, 1:4], iris[, 1:4], method = "spatial")
#' depth(iris[1:3, 1:4], iris[, 1:4], method = "tukey", seed = 1)
#' # one point as a vector; rows with missing values give NA
#' depth(c(5.8, 3, 4.4, 1.3), iris[, 1:4], method = "mahalanobis")
#' depth(rbind(a = c(5.8, 3, 4.4, 1.3), b = c(NA, 3, 4, 1)), iris[, 1:4],
#'       method = "projection", seed = 1)
#' # the R layer's errors are classed
#' tryCatch(depth(iris, method = "spatial"), varnex_error = conditionMessage)
depth <- function(x, data = x,
                  method = c("tukey", "projection", "simplicial", "spatial",
                             "mahalanobis"),
                  ...) {
  method <- match.arg(method)
  fun <- depth_function(method)
  if (method %in% c("spatial", "mahalanobis")) {
    # The exact notions draw nothing; dropping `seed` and `exact` lets one
    # call serve all five.
    without_seed <- function(x, data, ..., seed = NULL, exact = NULL) fun(x, data, ...)
    return(without_seed(x, data, ...))
  }
  fun(x, data, ...)
}

depth_function <- function(method) {
  switch(method,
         tukey = depth_tukey,
         projection = depth_projection,
         simplicial = depth_simplicial,
         spatial = depth_spatial,
         mahalanobis = depth_mahalanobis)
}
