#' Spatial depth
#'
#' Spatial (L1) depth: one minus the length of the mean of the unit vectors
#' pointing from the observations to the query point,
#' \eqn{D(x) = 1 - \| m^{-1} \sum_i (x - X_i) / \|x - X_i\| \|}, where the
#' sum runs over the \eqn{m} observations at distance at least `1e-10`
#' from \eqn{x}. The depth is 0 when no observation counts.
#'
#' The depth is exact; the sum over the observations runs in parallel over
#' chunks whose sums are then added, so different thread counts, and with
#' more than one thread different runs, can change the result in the last
#' bits (`options(varnex.threads = 1)` makes it repeatable). The distance
#' `1e-10` is meant in the units of ordinary data: see [varnex_input] for
#' data of extreme scale. The query
#' rows are evaluated in blocks like those of the Monte Carlo depths, so a
#' long run shows progress, can be interrupted and can use a future plan
#' (see [varnex_options]).
#'
#' @inheritParams depth_mahalanobis
#' @inherit depth_mahalanobis return
#' @family depth functions
#' @export
#' @examples
#' d <- depth_spatial(iris[, 1:4])
#' iris[which.max(d), ]
depth_spatial <- function(x, data = x) {
  call <- match.call()
  points <- prepare_points(x, data, call)
  check_rows(points$data, "spatial", call = call)
  compute <- exact_block(native(spatial_depth_cpp, call), points$data)
  new_depth_result(evaluate_rows(points, function(q) run_blocks(q, compute)), "spatial", "exact")
}
