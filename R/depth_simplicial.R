#' Simplicial depth
#'
#' Liu's simplicial depth: the probability that the query point lies in the
#' closed simplex spanned by \eqn{d + 1} observations drawn at random without
#' repetition, where a degenerate simplex (vertices on one line in two
#' dimensions, two equal vertices in one) contains no point. For data with
#' one or two columns it is computed exactly by default; in higher
#' dimensions it is a Monte Carlo estimate.
#'
#' @section Exact depth:
#' With `exact = NULL` (the default) the depth is exact when `data` has one
#' or two columns and a Monte Carlo estimate otherwise; `exact = TRUE` asks
#' for the exact depth (an error of class `"varnex_error_argument"` in more
#' than two dimensions) and `exact = FALSE` for the estimate. The exact depth
#' is the number of non-degenerate simplices (segments in one dimension,
#' triangles in two) whose closed hull holds the point, divided by
#' \eqn{\binom{n}{d + 1}}; it needs at least \eqn{d + 1} observations. In
#' two dimensions it counts the triangles from the observations sorted by
#' their direction from the point, \eqn{O(n \log n)} per point. It uses no
#' random numbers (a `seed` is checked but not used) and ignores `tol`,
#' `batch_size`, `min_batches` and `max_batches`. Collinear and repeated
#' observations are recognised exactly under the condition given for
#' [depth_tukey()].
#'
#' On data in general position the value equals that of
#' `ddalpha::depth.simplicial(exact = TRUE)`. On tied data they can differ:
#' here a triangle with collinear vertices (three observations on a line,
#' or two equal ones) never counts, even when the point lies on it.
#'
#' @section Monte Carlo estimate:
#' Simplices are drawn in batches of `batch_size`, each batch in parallel.
#' After `min_batches` batches the estimate (the proportion of drawn
#' simplices that contain the point) stops once its relative standard error
#' falls below `tol`, or after `max_batches` batches. Simplices whose vertices
#' are numerically degenerate contain no point.
#'
#' A point on the boundary of a non-degenerate simplex counts as inside, as
#' the exact depth counts it. A point equal, coordinate by coordinate, to one
#' of its vertices is always inside, so the depth of an observation (a vertex of
#' \eqn{(d + 1) / n} of all simplices) is estimated without bias. A point on
#' a face, or within rounding of one, is decided in exact arithmetic where
#' the coordinates allow every step to be carried out exactly in doubles
#' (small integers and other values on a coarse binary grid, as in tied
#' data) in up to eight dimensions; otherwise, as everywhere else, by its
#' barycentric coordinates computed in floating point, so that a point
#' within rounding of a face may count either way.
#'
#' @inheritParams depth_tukey
#' @param tol Relative standard error at which the estimate stops, in (0, 1).
#' @param batch_size Number of random simplices per batch (at least 1).
#' @param min_batches Number of batches before the stopping rule applies.
#' @param max_batches Largest number of batches per point (at least
#'   `min_batches`).
#' @param exact `NULL` (the default) for the exact depth where `data` has
#'   one or two columns and the Monte Carlo estimate otherwise; `TRUE` for
#'   the exact depth (one or two columns only); `FALSE` for the Monte Carlo
#'   estimate. See the section "Exact depth".
#' @section Accuracy:
#' At the defaults a point gets between 512 simplices (8 batches of 64) and
#' 9,984 (156 batches); the estimate stops once its relative standard error
#' is below `tol` (3%), which points of small depth do not reach within
#' `max_batches`. Measured on 100 points within 500 standard normal
#' observations in two dimensions against the exact depth
#' (`bench/bench-accuracy.R`, with `exact = FALSE`):
#'
#' `r doc_accuracy_table("simplicial")`
#'
#' For a tighter estimate lower `tol` and raise `max_batches`; with
#' `min_batches = max_batches = k` every point gets exactly `64 * k`
#' simplices. In one or two dimensions the default is the exact depth.
#'
#' @section Reproducibility:
#' The random simplices are fixed by the seed, `batch_size`, the parallel
#' back end and the way the back end divides each batch into chunks: every
#' chunk draws the vertex indices of its simplices from a stream seeded with
#' the batch seed plus the chunk's first index. With the default back end
#' (TBB) a batch of at most 64 simplices is split into chunks of one simplex
#' whatever the number of threads, so results do not depend on the thread
#' count. Larger batches depend on the number of threads and, with more than
#' one thread, on their timing; set `options(varnex.threads = 1)` to make
#' them repeatable. The `tinythread` back end gives each thread one chunk.
#' Query point `i` (counting from 0) uses the seed `seed + 10000 * i`
#' (modulo \eqn{2^{32}}), so one row evaluated alone with that seed gives the
#' same value. Its simplices come from streams seeded with
#' `seed + 10000 * i + t` for its draws `t = 0, 1, ...`: at the defaults (at
#' most 156 batches of 64, 9,984 draws) no two points share a stream, but
#' with more than 10,000 draws per point (a larger `max_batches` or
#' `batch_size`) a point's later simplices come from the streams the next
#' point drew from first, and the estimates of neighbouring rows are not
#' independent. The
#' exact depth draws nothing. See [varnex_options] and
#' `vignette("varnex")`.
#' @inheritSection depth_tukey Long runs
#' @inherit depth_mahalanobis return
#' @family depth functions
#' @export
#' @examples
#' set.seed(1)
#' d <- depth_simplicial(iris[1:10, 1:3], iris[, 1:3])
#' d
#' # two columns: exact, a count of triangles out of choose(150, 3)
#' d <- depth_simplicial(iris[1:3, 1:2], iris[, 1:2])
#' d * choose(150, 3)
depth_simplicial <- function(x, data = x, tol = 0.03, batch_size = 64L,
                             min_batches = 8L, max_batches = 156L, seed = NULL,
                             exact = NULL) {
  call <- match.call()
  points <- prepare_points(x, data, call)
  params <- simplex_params(tol, batch_size, min_batches, max_batches, call)
  engine <- choose_engine("simplicial", points, exact, call = call)
  depth_by_engine(engine, points, params, seed, call)
}
