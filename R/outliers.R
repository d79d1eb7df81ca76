#' Flag outliers by depth
#'
#' Computes the depth of each row of `x` within `data` and flags the rows
#' whose outlyingness \eqn{1/D - 1} exceeds a cut-off, reporting for every
#' row its depth, outlyingness, the cut-off and the verdict.
#'
#' @section Default rule:
#' Without `cutoff`, every notion has a rule calibrated to keep `level` of
#' clean normal data (2.5% flagged at the default; the table below gives
#' the shares measured in samples of 200 rows), and the default,
#' Mahalanobis depth with the MCD, resists outliers that hide one another:
#' * Mahalanobis depth: the outlyingness is the squared Mahalanobis
#'   distance, and the cut-off is the chi-square quantile `qchisq(level, d)`
#'   for `d` columns. The centre and scatter are the reweighted minimum
#'   covariance determinant estimate (`scatter = "mcd"`, see
#'   [depth_mahalanobis()]), so a group of outliers, up to half of the data,
#'   cannot inflate the scatter and hide itself. With `scatter = "moment"`
#'   (the mean and sample covariance) it can: on `robustbase::hbk`, whose
#'   rows 1 to 14 are planted outliers, the moment rule flags
#'   `r doc_outliers_planted("hbk", "mahalanobis, moment")` of them and the
#'   default `r doc_outliers_planted("hbk", "mahalanobis, mcd (default)", others = TRUE)`.
#' * Projection depth: the outlyingness uses the raw median absolute
#'   deviation (without the factor 1.4826). At the normal distribution the
#'   largest standardised projection of a point equals its Mahalanobis
#'   distance divided by `qnorm(0.75)`, so the cut-off is
#'   `sqrt(qchisq(level, d)) / qnorm(0.75)`, i.e. \eqn{1.4826
#'   \sqrt{\chi^2_{d, level}}}. The estimate can only underestimate the
#'   outlyingness of the sample, but the sample's medians and MADs vary from
#'   direction to direction, and their largest ratio exceeds the population
#'   value: in small samples in several dimensions the rule flags more than
#'   `1 - level` of clean data (see the table), and the closer the search
#'   comes to the exact depth, the more so.
#' * Tukey, simplicial and spatial depth: a fence, as in the bagplot. The
#'   depth of an observation at the rim of a sample says little (every
#'   vertex of the convex hull has Tukey depth \eqn{1/n}, however far out),
#'   so the rule looks at where the point lies relative to the bag, the
#'   region of the half of the observations that are deepest. The bag
#'   inflated about the mean of the deepest observations by the factor
#'   \eqn{f = \sqrt{\chi^2_{d, level} / \chi^2_{d, 0.5}}} is the fence; a
#'   point is outside it when the point pulled towards that centre by
#'   \eqn{1/f} is less deep than the least deep observation of the bag. At
#'   the normal distribution the depth regions of the affine invariant
#'   notions are the ellipsoids of the Mahalanobis distance, so the fence
#'   keeps `level` of the data; for the spatial depth that holds for
#'   spherical data. In one column the fence is that of a boxplot with
#'   whiskers of 3.3 half interquartile ranges at the default level. The
#'   result then reports the outlyingness of the pulled point
#'   (`fence_outlyingness`) and, as `cutoff`, the outlyingness at the rim of
#'   the bag.
#'
#' Measured by `bench/bench-outliers.R` on clean standard normal samples of
#' \eqn{n = 200} rows (false alarm: the share of rows flagged; nominal 2.5%
#' at `level = 0.975`) and on samples whose last 10% are a planted cluster
#' (normal with standard deviation 0.5, centred at distance 5 from the
#' origin along the diagonal; the share of the cluster flagged), over
#' `r doc_outliers_runs("mahalanobis, mcd (default)")` samples
#' (`r doc_outliers_runs("tukey, fence")` for the Monte Carlo notions), and
#' on `robustbase::hbk` (14 planted rows of 75; how many of them, and how
#' many of the other rows, are flagged):
#'
#' `r doc_outliers_table()`
#'
#' The fences see isolated outliers, but a cluster lends depth to
#' the points between it and the bulk, so it can hide inside the fence, the
#' more so in more dimensions and for the simplicial depth, whose simplices
#' spanning cluster and bulk cover the gap: use the default where clusters
#' of outliers may occur.
#'
#' @inheritParams depth
#' @param method The depth notion, as in [depth()]; the Mahalanobis depth by
#'   default, the rule calibrated against masking (see "Default notion" in
#'   [varnex-package]).
#' @param level The share of clean normal data that the default rule keeps,
#'   strictly between 0 and 1.
#' @param cutoff `NULL` for the default rule of `method`, or a positive
#'   number: rows with outlyingness above it are flagged. A depth cut-off
#'   `D0` corresponds to `cutoff = 1 / D0 - 1`.
#' @param scatter For the Mahalanobis depth: the estimate of the centre and
#'   scatter that `mu` and `sigma` (through `...`) do not give, `"mcd"`
#'   (default) or `"moment"`, as in [depth_mahalanobis()].
#' @param ... Further arguments for the depth function of `method`, such as
#'   `seed`, or `mu` and `sigma` for the Mahalanobis depth.
#' @return A data frame with one row per row of `x`, in order, and the
#'   columns `row` (the row number in `x`), `depth`, `outlyingness` (`Inf`
#'   for depth zero), `cutoff` and `outlier` (`TRUE` where the outlyingness
#'   exceeds the cut-off, `NA` for rows with missing values); under the
#'   fence rule also `fence_outlyingness`, which is then the value compared
#'   with `cutoff`. Its row names follow the naming rule of [depth()]. The
#'   attributes `"method"` and `"rule"` (`"chisq"`, `"projection"`,
#'   `"fence"`, or `"cutoff"` for a given cut-off) say how the flags were
#'   made, `"provenance"` how the depths were computed (see
#'   [provenance()]), `"fence_factor"` the factor \eqn{f} of the fence rule,
#'   and `"scatter"` the estimate for the Mahalanobis depth.
#' @family tools
#' @export
#' @examples
#' set.seed(1)
#' x <- rbind(matrix(rnorm(200), ncol = 2), c(4, -4), c(5, 5))
#' flags <- depth_outliers(x)            # Mahalanobis depth, MCD
#' flags[flags$outlier, ]
#' # a cluster of outliers hides from the mean and covariance, not from MCD
#' hbk <- robustbase::hbk[, 1:3]
#' which(depth_outliers(hbk, scatter = "moment")$outlier)
#' which(depth_outliers(hbk)$outlier)
#' # the Tukey depth with its fence
#' flags <- depth_outliers(x, method = "tukey", seed = 1)
#' flags[flags$outlier, ]
#' # any notion with a cut-off of your own, here Tukey depth below 1%
#' subset(depth_outliers(x, method = "tukey", cutoff = 1 / 0.01 - 1), outlier)
depth_outliers <- function(x, data = x, method = "mahalanobis", level = 0.975,
                           cutoff = NULL, scatter = "mcd", ...) {
  call <- match.call()
  method <- resolve_method(method, call)
  scatter <- check_outlier_args(method, level, cutoff, scatter, missing(scatter), call)
  d <- if (method == "mahalanobis") {
    depth(x, data, method = method, scatter = scatter, ...)
  } else {
    depth(x, data, method = method, ...)
  }
  p <- ncol(as_numeric_matrix(data, "data", call))
  rule <- outlier_rule(method, cutoff)
  out <- if (rule == "fence") {
    fence_flags(d, fence_outlyingness(x, data, method, level, call, ...))
  } else {
    cutoff_flags(d, if (rule == "cutoff") cutoff else default_cutoff(rule, level, p))
  }
  if (!is.null(names(d))) {
    row.names(out) <- names(d)
  }
  attr(out, "method") <- method
  attr(out, "rule") <- rule
  if (inherits(d, "varnex_depth")) {
    attr(out, "provenance") <- provenance(d)
  }
  if (method == "mahalanobis") {
    attr(out, "scatter") <- scatter
  }
  out
}

# The checks of depth_outliers(); returns the resolved scatter estimate (for
# the Mahalanobis depth; unchanged otherwise).
check_outlier_args <- function(method, level, cutoff, scatter, scatter_missing, call) {
  if (!is_single_number(level) || level <= 0 || level >= 1) {
    abort_varnex("`level` must be a single number strictly between 0 and 1.",
                 "varnex_error_argument", call)
  }
  if (!is.null(cutoff) && (!is_single_number(cutoff) || cutoff <= 0)) {
    abort_varnex("`cutoff` must be NULL or a single positive number.",
                 "varnex_error_argument", call)
  }
  if (method == "mahalanobis") {
    return(resolve_scatter(scatter, call))
  }
  if (!scatter_missing) {
    abort_varnex("`scatter` applies to the Mahalanobis depth only.",
                 "varnex_error_argument", call)
  }
  scatter
}

is_single_number <- function(v) is.numeric(v) && length(v) == 1L && !is.na(v)

# How the flags are made: a given cut-off, or the default of the notion.
outlier_rule <- function(method, cutoff) {
  if (!is.null(cutoff)) {
    return("cutoff")
  }
  switch(method, mahalanobis = "chisq", projection = "projection", "fence")
}

# The calibrated cut-offs on the outlyingness for `p` columns.
default_cutoff <- function(rule, level, p) {
  switch(rule,
         chisq = stats::qchisq(level, p),
         projection = sqrt(stats::qchisq(level, p)) / stats::qnorm(0.75))
}

outlier_frame <- function(d) {
  data.frame(row = seq_along(d), depth = unname(as.double(d)),
             outlyingness = unname(as.double(depth_to_outlyingness(d))))
}

cutoff_flags <- function(d, cutoff) {
  out <- outlier_frame(d)
  out$cutoff <- rep(cutoff, length(d))
  out$outlier <- out$outlyingness > cutoff
  out
}

fence_flags <- function(d, f) {
  out <- outlier_frame(d)
  out$cutoff <- rep(f$cutoff, length(d))
  out$fence_outlyingness <- f$outlyingness
  out$outlier <- f$outlyingness > f$cutoff
  attr(out, "fence_factor") <- f$factor
  out
}

depth_to_outlyingness <- function(d) ifelse(d > 0, 1 / d - 1, Inf)

# The fence rule, the bagplot's fence in any dimension: the bag is the
# depth region holding the deeper half of the observations, the fence is the
# bag inflated by `factor` about the deepest observations, and a row is
# outside the fence when the row pulled towards them by 1/factor lies
# outside the bag, i.e. is less deep than the least deep observation of the
# bag.
# Returns the outlyingness of the pulled rows and that at the rim of the bag.
fence_outlyingness <- function(x, data, method, level, call, ...) {
  data_m <- as_numeric_matrix(data, "data", call)
  p <- ncol(data_m)
  inside <- depth(data_m, data_m, method = method, ...)
  # The centre: the mean of the deepest observations (cheap, and as deep as
  # they are for the notions with convex depth regions).
  centre <- colMeans(data_m[inside == max(inside), , drop = FALSE])
  rim <- sort(inside, decreasing = TRUE)[ceiling(nrow(data_m) / 2)]
  factor <- sqrt(stats::qchisq(level, p) / stats::qchisq(0.5, p))
  points <- prepare_points(x, data_m, call)$query
  pulled <- sweep(sweep(points, 2L, centre) / factor, 2L, centre, "+")
  in_fence <- depth(pulled, data_m, method = method, ...)
  list(outlyingness = unname(depth_to_outlyingness(in_fence)),
       cutoff = depth_to_outlyingness(rim), factor = factor)
}
