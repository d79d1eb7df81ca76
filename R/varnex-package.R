#' varnex: statistical data depth and outlyingness
#'
#' Depths of points within a multivariate sample (Mahalanobis, spatial,
#' Tukey, projection and simplicial), with medians, outlier flags,
#' classifiers and pictures built on them. Depth results carry a record of
#' how they were computed; see [provenance()].
#'
#' @section Default notion:
#' One rule picks the default `method` of every function:
#' * Functions that work in any dimension and for any purpose default to
#'   the spatial depth: it is exact, fast (linear in the sample size per
#'   point), robust, positive everywhere and needs no seed. These are
#'   [depth()], [depth_classifier()], [depth_median()] and [dd_plot()].
#' * Functions defined by one notion, or calibrated for one, keep it:
#'   [bagplot()] is the Tukey depth's bivariate boxplot, and
#'   [depth_outliers()] defaults to the Mahalanobis depth with the MCD and
#'   its chi-square cut-off, the rule that outliers cannot mask.
#' * Pictures of depth regions in the plane default to the Tukey depth:
#'   [depth_contour()] draws its exact regions, the contours depth was
#'   introduced with and the ones the bagplot is built from.
#'
#' @section Points and samples:
#' Throughout, `data` is the sample that defines the depth and `x` the
#' points whose depth is computed within it; `x` defaults to `data` itself
#' where that makes sense ([depth()], [depth_outliers()]). Functions that
#' describe one sample take only `data` ([depth_median()], [bagplot()],
#' [depth_contour()]). Two documented exceptions follow the conventions of
#' their fields: [depth_classifier()] takes the training sample as `x` with
#' its `labels`, as model-fitting functions do (new points go to
#' `predict()` as `newdata`), and [dd_plot()] compares two samples `x` and
#' `y`.
#'
#' @keywords internal
"_PACKAGE"

## usethis namespace: start
#' @useDynLib varnex, .registration = TRUE
#' @importFrom Rcpp evalCpp
#' @importFrom RcppParallel RcppParallelLibs
## usethis namespace: end
NULL

# The group-generic methods (Ops, Math) read .Generic, which dispatch puts
# in their frame; declared so that static checks of the code know it.
utils::globalVariables(".Generic")
