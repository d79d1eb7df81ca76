#' Projection depth
#'
#' Estimate of the projection depth
#' \eqn{D(x) = 1 / (1 + O(x))}, where the outlyingness \eqn{O(x)} is the
#' largest value of \eqn{|u^T x - med(u^T X)| / MAD(u^T X)} over unit
#' directions \eqn{u}, by default found by a refined search in three or more
#' dimensions and among random directions otherwise. The MAD is the raw
#' median absolute deviation (no
#' consistency factor); directions along which it is below `1e-10` are
#' skipped.
#'
#' With `search = "random"` and `directions = NULL` (the default in one or
#' two dimensions) directions are drawn and the search stops as for
#' [depth_tukey()], with the running maximum of the outlyingness in place of
#' the running minimum. Every estimate can only overestimate the exact
#' depth.
#'
#' For many query points, such as the depth of every observation, give
#' `directions = D` to share \eqn{D} directions among all points (see the
#' section "Shared directions" of [depth_tukey()]): the data's median and
#' MAD are then computed once per direction.
#'
#' @inheritParams depth_tukey
#' @param directions `NULL` (the default) for directions drawn per query
#'   point until the estimate settles; or a whole number \eqn{D \ge 1} of
#'   directions drawn once from the seed and shared by all query points.
#' @param search `NULL` (the default) for the refined search in three or
#'   more dimensions when `directions` is not given, random directions
#'   otherwise; `"refined"` for the refined search (starting from
#'   `directions` shared directions, 3,000 by default); `"random"` for random
#'   directions alone, per point or shared. See the section "Refined search".
#' @section Refined search:
#' In three or more dimensions the default estimate (`search = NULL`, or
#' `search = "refined"` in any dimension) starts from 3,000 shared
#' directions (or `directions`), whose median and MAD are computed once,
#' and then searches around each point's best direction as described for
#' [depth_tukey()], with 3 rounds of 4 candidates starting at a radius of
#' a third of the starting directions' spacing: the outlyingness is nearly
#' smooth in the direction, and each candidate costs two sorts of the data's
#' projections. Every direction tried gives a valid outlyingness, so the
#' estimate can only overestimate the depth and never exceeds that of its
#' starting directions alone; it depends on the data, the seed and
#' `directions` only. Measured on 200 of 1,000 observations
#' (`bench/bench-beyond2.R`, one thread), mean absolute error of the depth
#' against the smallest of all estimates (including 50,000 shared
#' directions), with `ddalpha::depth.projection()` with 10,000 random
#' directions for comparison (processor seconds, taken on a machine shared
#' with other work: compare within a row):
#'
#' `r doc_refined_table("projection")`
#'
#' The per-point random estimate (`search = "random"`) took
#' `r doc_refined_range("projection", "varnex search = \"random\" (per point)", "cpu_s")`
#' seconds for errors of
#' `r doc_refined_range("projection", "varnex search = \"random\" (per point)")` on the
#' same cases.
#'
#' @section Accuracy:
#' With `search = "random"` (the default in one or two dimensions) a point
#' gets between 1,024 directions (16 batches of 64)
#' and 32,000 (500 batches). The estimate can only overestimate the depth.
#' Measured on 100 points within 500 standard normal observations
#' (`bench/bench-accuracy.R`) against 64,000 directions, absolute errors of
#' the depth:
#'
#' `r doc_accuracy_table("projection")`
#'
#' For a tighter estimate raise `min_batches` (with `min_batches >= 500`
#' exactly `64 * min_batches` directions) or `patience`; for exactly
#' \eqn{D} directions shared by all points give `directions = D`.
#'
#' @inheritSection depth_tukey Reproducibility
#' @inheritSection depth_tukey Long runs
#' @inherit depth_mahalanobis return
#' @family depth functions
#' @export
#' @examples
#' set.seed(1)
#' d <- depth_projection(iris[, 1:4])
#' iris[which.min(d), ]
#' # every observation against 2000 shared directions
#' d <- depth_projection(iris[, 1:4], directions = 2000, seed = 1)
#' iris[which.min(d), ]
depth_projection <- function(x, data = x, tol = 1e-3, batch_size = 64L,
                             min_batches = 16L, patience = 4L, seed = NULL,
                             directions = NULL, search = NULL) {
  call <- match.call()
  points <- prepare_points(x, data, call)
  params <- direction_params(tol, batch_size, min_batches, patience, call)
  directions <- check_directions(directions, NULL, call)
  search <- check_search(search, NULL, call)
  engine <- choose_engine("projection", points, directions = directions, search = search,
                          call = call)
  depth_by_engine(engine, points, params, seed, call)
}
