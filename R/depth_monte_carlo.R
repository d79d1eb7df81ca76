#' Tukey (halfspace) depth
#'
#' Monte Carlo approximation of Tukey's halfspace depth: the smallest share
#' of the observations lying in a closed halfspace whose boundary passes
#' through the query point, minimised over random directions.
#'
#' Directions are drawn uniformly on the unit sphere in batches of
#' `batch_size`; each batch runs in parallel. After `min_batches` batches the
#' running minimum is tested after every batch: the point is done once its
#' relative change stayed below `tol` for `patience` consecutive batches, or
#' after 500 batches (or exactly `min_batches` batches if that is larger).
#' The approximation can only overestimate the exact depth; more directions
#' (larger `min_batches` or `patience`) tighten it.
#'
#' @section Reproducibility:
#' The random directions are fixed by the seed, `batch_size`, the parallel
#' back end and the way the back end divides each batch into chunks. With the
#' default back end (TBB) a batch of at most 64 directions is split into
#' single-direction chunks whatever the number of threads, so results do not
#' depend on the thread count. Larger batches depend on the number of threads
#' and, with more than one thread, on their timing; set
#' `options(varnex.threads = 1)` to make them repeatable. The `tinythread`
#' back end gives each thread one chunk. Query point `i` (counting from 0) uses
#' the seed `seed + 10000 * i` (modulo \eqn{2^{32}}), so one row evaluated
#' alone with that seed gives the same value. See [varnex_options] and
#' `vignette("varnex")`.
#'
#' @section Long runs:
#' The query rows are evaluated in blocks that can be interrupted, with a
#' progress bar in interactive sessions, and on the workers of a future plan
#' when one is set; the result does not depend on the blocks. See
#' [varnex_options].
#'
#' @inheritParams depth_mahalanobis
#' @param tol Relative tolerance of the stopping rule, in (0, 1).
#' @param batch_size Number of random directions per batch (at least 1).
#' @param min_batches Number of batches before the stopping rule applies.
#' @param patience Number of consecutive stable batches that end the search
#'   (at least 1).
#' @param seed `NULL` (the default) to draw the seed from R's random-number
#'   generator, so that [set.seed()] makes the call reproducible; or a whole
#'   number of magnitude at most \eqn{2^{53}}, used modulo \eqn{2^{32}}.
#' @inherit depth_mahalanobis return
#' @family depth functions
#' @export
#' @examples
#' set.seed(1)
#' d <- depth_tukey(iris[, 1:4])
#' head(d)
#' # a fixed seed gives identical results
#' identical(depth_tukey(iris[1:5, 1:4], iris[, 1:4], seed = 42),
#'           depth_tukey(iris[1:5, 1:4], iris[, 1:4], seed = 42))
depth_tukey <- function(x, data = x, tol = 1e-3, batch_size = 64L, min_batches = 48L,
                        patience = 4L, seed = NULL) {
  call <- match.call()
  points <- prepare_points(x, data, call)
  params <- direction_params(tol, batch_size, min_batches, patience, call)
  seed <- resolve_seed(seed, call)
  evaluate_rows(points, function(q) {
    run_monte_carlo(tukey_depth_cpp, q, points$data, params, seed)
  })
}

#' Projection depth
#'
#' Monte Carlo approximation of the projection depth
#' \eqn{D(x) = 1 / (1 + O(x))}, where the outlyingness \eqn{O(x)} is the
#' largest value of \eqn{|u^T x - med(u^T X)| / MAD(u^T X)} over random unit
#' directions \eqn{u}. The MAD is the raw median absolute deviation (no
#' consistency factor); directions along which it is below `1e-10` are
#' skipped.
#'
#' Directions are drawn and the search stops as for [depth_tukey()], with
#' the running maximum of the outlyingness in place of the running minimum.
#' The approximation can only overestimate the exact depth.
#'
#' @inheritParams depth_tukey
#' @inheritSection depth_tukey Reproducibility
#' @inheritSection depth_tukey Long runs
#' @inherit depth_mahalanobis return
#' @family depth functions
#' @export
#' @examples
#' set.seed(1)
#' d <- depth_projection(iris[, 1:4])
#' iris[which.min(d), ]
depth_projection <- function(x, data = x, tol = 1e-3, batch_size = 64L,
                             min_batches = 16L, patience = 4L, seed = NULL) {
  call <- match.call()
  points <- prepare_points(x, data, call)
  params <- direction_params(tol, batch_size, min_batches, patience, call)
  seed <- resolve_seed(seed, call)
  evaluate_rows(points, function(q) {
    run_monte_carlo(projection_depth_cpp, q, points$data, params, seed)
  })
}

#' Simplicial depth
#'
#' Monte Carlo estimate of Liu's simplicial depth: the probability that the
#' query point lies in the closed simplex spanned by \eqn{d + 1} observations
#' drawn at random without repetition.
#'
#' Simplices are drawn in batches of `batch_size`, each batch in parallel.
#' After `min_batches` batches the estimate (the proportion of drawn
#' simplices that contain the point) stops once its relative standard error
#' falls below `tol`, or after `max_batches` batches. Simplices whose vertices
#' are numerically degenerate contain no point.
#'
#' @inheritParams depth_tukey
#' @param tol Relative standard error at which the estimate stops, in (0, 1).
#' @param batch_size Number of random simplices per batch (at least 1).
#' @param min_batches Number of batches before the stopping rule applies.
#' @param max_batches Largest number of batches per point (at least
#'   `min_batches`).
#' @inheritSection depth_tukey Reproducibility
#' @inheritSection depth_tukey Long runs
#' @inherit depth_mahalanobis return
#' @family depth functions
#' @export
#' @examples
#' set.seed(1)
#' d <- depth_simplicial(iris[1:10, 1:2], iris[, 1:2])
#' d
depth_simplicial <- function(x, data = x, tol = 0.03, batch_size = 64L,
                             min_batches = 8L, max_batches = 156L, seed = NULL) {
  call <- match.call()
  points <- prepare_points(x, data, call)
  params <- list(
    tol = check_tolerance(tol, call),
    batch_size = check_count(batch_size, "batch_size", min = 1, call = call),
    min_batches = check_count(min_batches, "min_batches", call = call),
    max_batches = check_count(max_batches, "max_batches", call = call)
  )
  if (params$max_batches < params$min_batches) {
    abort_varnex("`max_batches` must be at least `min_batches`.", "varnex_error_argument",
                 call)
  }
  check_draw_budget(params$batch_size, params$max_batches, call)
  seed <- resolve_seed(seed, call)
  evaluate_rows(points, function(q) {
    run_monte_carlo(simplicial_depth_cpp, q, points$data, params, seed)
  })
}

# Checked settings of the direction-based depths, in the routines' order.
direction_params <- function(tol, batch_size, min_batches, patience, call) {
  params <- list(
    tol = check_tolerance(tol, call),
    batch_size = check_count(batch_size, "batch_size", min = 1, call = call),
    min_batches = check_count(min_batches, "min_batches", call = call),
    patience = check_count(patience, "patience", min = 1, call = call)
  )
  # The search ends after 500 batches, or min_batches if that is larger.
  check_draw_budget(params$batch_size, max(500, params$min_batches), call)
  params
}
