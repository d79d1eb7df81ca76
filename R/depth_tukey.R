#' Tukey (halfspace) depth
#'
#' Tukey's halfspace depth: the smallest share of the observations lying in
#' a closed halfspace whose boundary passes through the query point.
#' Observations on the boundary, including those equal to the point, count.
#' For data with one or two columns it is computed exactly by default, and
#' with three columns too while the problem is small (see "Exact depth"); in
#' higher dimensions, or for larger problems, it is an estimate, minimised
#' over directions: by default a refined search (see the section "Refined
#' search").
#'
#' @section Exact depth:
#' With `exact = NULL` (the default) the depth is exact when `data` has one
#' or two columns, and when it has three and the number of query points
#' times the squared number of observations, \eqn{m n^2}, is at most
#' \eqn{2^{24}} (about 1.7 million: for instance 16 points in 1,000
#' observations or 1,600 in 100; about a second or two); otherwise it is a
#' Monte Carlo estimate. `exact = TRUE` asks for the exact depth (an error
#' of class `"varnex_error_argument"` in more than three dimensions) and
#' `exact = FALSE` for the estimate. The exact depth is a whole number of
#' observations divided by \eqn{n}: in one dimension
#' \eqn{\min(\#\{X_i \le x\}, \#\{X_i \ge x\}) / n}; in two an angular sweep
#' sorts the observations by their direction from the point, \eqn{O(n \log n)}
#' per point. In three, some emptiest halfspace has a boundary plane that
#' passes, up to an arbitrarily small tilt, through the point and an
#' observation \eqn{X_j}; so for each \eqn{j} the observations are
#' projected along \eqn{X_j - x} onto a plane and the two-dimensional
#' sweep runs there, \eqn{O(n^2 \log n)} per point: about
#' 0.1 s per point at \eqn{n = 1000}, as fast as `ddalpha`'s exact algorithm
#' (`bench/bench-exact-3d.R`), with the same values on data in general
#' position. It uses no random numbers (a `seed` is checked but not used,
#' and R's generator is left alone) and ignores `tol`, `batch_size`,
#' `min_batches` and `patience`. The directions are compared through the
#' slope \eqn{-v_x / v_y} of \eqn{v = X_i - x}, one correctly rounded
#' division: observations exactly on one line through the point (for
#' instance collinear points with whole coordinates) are recognised as such
#' whenever the differences \eqn{X_i - x} are exact in floating point. In
#' three dimensions the projections are the components of the cross products
#' \eqn{(X_j - x) \times (X_i - x)}, each a difference of two products:
#' observations on one plane with the point are recognised whenever these
#' products are exact too (whole coordinates up to about \eqn{2^{26}}).
#' The Monte Carlo estimate converges to the same value and can only
#' overestimate it.
#'
#' @section Shared directions:
#' By default (`directions = NULL`) every query point draws its own
#' directions, batch by batch, until its estimate settles: the right choice
#' for a few new points, since each point's value depends only on its own
#' row's seed (see the section on reproducibility), not on which other
#' points are evaluated. To evaluate many points, such as the depth of
#' every observation of a large sample, give `directions = D`: \eqn{D}
#' directions are drawn once from the seed and shared by all points, the
#' data are projected on each direction once and their order statistics
#' computed once, and every point is then evaluated against them. The cost
#' falls from \eqn{m n D d} to about \eqn{(n + m) D d + D n \log n}.
#' The value for each direction is the same as for the per-point draws
#' (Tukey: the smaller of the numbers of observations whose projection is
#' at most and at least the point's; projection: the standardised distance
#' with the raw MAD, skipping directions whose MAD is below `1e-10`), so
#' the accuracy with \eqn{D} shared directions is that of a per-point
#' estimate with \eqn{D} directions; `tol`, `batch_size`, `min_batches`
#' and `patience` are not used. A few thousand directions suit five or so
#' dimensions; the estimate can only overestimate the depth, less so with
#' more directions.
#'
#' The result depends only on the data, the seed and \eqn{D}: never on which
#' or how many points are asked for, on the blocks they are evaluated in,
#' on threads or on the workers of a future plan. The directions are
#' normalised Gaussian vectors drawn with R's Mersenne-Twister generator
#' (inversion for normal deviates) seeded with `seed` in a local state: R's
#' own generator, its kind and its state are left as they were (`seed =
#' NULL` takes one draw from it, as for the per-point estimate). The first
#' \eqn{D} directions of a larger \eqn{D'} are the same, so more directions
#' never give a larger Tukey depth or a larger projection depth.
#' Projections are summed over the coordinates in order, one correctly
#' rounded product at a time, so a point's value does not depend on the BLAS
#' blocking of a query either. Memory stays bounded: points and directions
#' are processed in blocks.
#'
#' @section Refined search:
#' In three or more dimensions the default estimate (`search = NULL`, or
#' `search = "refined"` in any dimension) starts from directions shared by
#' all points (1,000, or `directions` if given, drawn from the seed as in
#' the section "Shared directions") and then searches around each point's
#' best direction: in each of 20 rounds it tries 48 candidates
#' \eqn{(u + r z) / |u + r z|}, keeps the best, and widens the radius
#' \eqn{r} after a round that improved the count and narrows it after one
#' that did not. The perturbations \eqn{z} are drawn once from the seed and
#' shared by all points; a candidate's count is computed only over the
#' observations close enough to the point's hyperplane to change sides, in
#' the same arithmetic as everywhere else, so the search costs little once
#' the radius is small. Random directions spend most draws far from the
#' minimising direction; the search spends them next to it.
#'
#' Every direction tried gives a valid count, so the estimate, like the
#' others, can only overestimate the depth, and never exceeds the estimate
#' of its starting directions alone. It depends on the data, the seed and
#' `directions` only: not on the other points, blocks, threads or workers;
#' `tol`, `batch_size`, `min_batches` and `patience` are not used.
#' `search = "random"` gives the random directions alone: drawn per point
#' (`directions = NULL`) or shared (`directions = D`, the default choice
#' whenever `directions` is given).
#'
#' Measured on 200 of 1,000 observations (`bench/bench-beyond2.R`, one
#' thread), mean error in observations against the exact depth at
#' \eqn{d = 3} and against the smallest of all estimates above, with the
#' processor time of `ddalpha::depth.halfspace()` with 10,000 random
#' directions for comparison (processor seconds, taken on a machine shared
#' with other work: compare within a row):
#'
#' `r doc_refined_table("tukey")`
#'
#' At \eqn{d = 3} about two thirds of the points get their exact depth;
#' above, the refined value is nearly always the smallest of all estimates
#' (among them 20,000 shared random directions, with errors of
#' `r doc_refined_range("tukey", "varnex directions = 20000", dims = c(5, 8))`
#' observations at a similar time). The per-point random default of earlier
#' versions had errors of
#' `r doc_refined_range("tukey", "varnex search = \"random\" (per point)")`.
#'
#' @section Monte Carlo estimate:
#' With `search = "random"` and `directions = NULL` directions are drawn
#' uniformly on the unit sphere in batches of `batch_size`; each batch runs
#' in parallel. After `min_batches` batches the
#' running minimum is tested after every batch: the point is done once its
#' relative change stayed below `tol` for `patience` consecutive batches, or
#' after 500 batches (or exactly `min_batches` batches if that is larger).
#' The approximation can only overestimate the exact depth; more directions
#' (larger `min_batches` or `patience`) tighten it.
#'
#' @section Accuracy:
#' At the defaults the per-point random estimate (`search = "random"`, or
#' `exact = FALSE` in one or two dimensions) uses, per point, between 3,072
#' directions (48 batches of 64) and 32,000 (500 batches). It can only
#' overestimate the depth. Measured on 100 points within 500 standard normal
#' observations (`bench/bench-accuracy.R`), errors in observations (units
#' of \eqn{1/n}):
#'
#' `r doc_accuracy_table("tukey")`
#'
#' The error grows with the dimension; in three or more dimensions the
#' refined search is more accurate at less cost (see "Refined search"). For
#' a tighter per-point estimate raise `min_batches` (at least `64 * min_batches` directions; with
#' `min_batches >= 500` exactly that many) or `patience`; for exactly
#' \eqn{D} directions, the same for every point, give `directions = D`. In
#' one or two dimensions the default is the exact depth, and in three for
#' problems within the size given under "Exact depth".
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
#' alone with that seed gives the same value. Its draws come from streams
#' seeded with `seed + 10000 * i + t` for its draws `t = 0, 1, ...`
#' (batch `k` starting at `t = k * batch_size`): a point that uses at most
#' 10,000 draws (156 batches of 64) shares no stream with any other point,
#' but one that uses more (up to 32,000 at the defaults) draws, from its
#' 10,001st draw on, from the streams the next point drew from first, so
#' the estimates of neighbouring rows are then not independent. Each value
#' is still the estimate it would be alone; only the independence between
#' points fails. See [varnex_options] and `vignette("varnex")`.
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
#' @param exact `NULL` (the default) for the exact depth where `data` has
#'   one or two columns, or three columns and \eqn{m n^2 \le 2^{24}}, and
#'   the Monte Carlo estimate otherwise; `TRUE` for the exact depth (one to
#'   three columns); `FALSE` for the Monte Carlo estimate. See the section
#'   "Exact depth".
#' @param directions `NULL` (the default) for directions drawn per query
#'   point until the estimate settles; or a whole number \eqn{D \ge 1} of
#'   directions drawn once from the seed and shared by all query points
#'   (see the section "Shared directions"). With `exact = NULL` it also
#'   selects the Monte Carlo estimate in one to three dimensions; it cannot be
#'   combined with `exact = TRUE`.
#' @param search `NULL` (the default) for the refined search in three or
#'   more dimensions when `directions` is not given, random directions
#'   otherwise; `"refined"` for the refined search (starting from
#'   `directions` shared directions, 1,000 by default; not with
#'   `exact = TRUE`); `"random"` for random directions alone, per point or
#'   shared. See the section "Refined search".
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
#' # two columns: exact, a whole number of observations out of 272
#' d <- depth_tukey(faithful[1:5, ], faithful)
#' d * nrow(faithful)
#' # the Monte Carlo estimate of the same depths
#' depth_tukey(faithful[1:5, ], faithful, exact = FALSE, seed = 1) * nrow(faithful)
#' # three columns: exact too, here by default (a small problem)
#' depth_tukey(trees[1:5, ], trees) * nrow(trees)
#' # the depth of every observation of a larger sample, shared directions
#' x <- matrix(rnorm(2000 * 5), ncol = 5)
#' system.time(d <- depth_tukey(x, directions = 1000, seed = 1))
#' # five columns: the refined search (the default) against random directions
#' r <- depth_tukey(x[1:20, ], x, seed = 1)
#' s <- depth_tukey(x[1:20, ], x, directions = 1000, seed = 1)
#' all(r <= s)
depth_tukey <- function(x, data = x, tol = 1e-3, batch_size = 64L, min_batches = 48L,
                        patience = 4L, seed = NULL, exact = NULL, directions = NULL,
                        search = NULL) {
  call <- match.call()
  points <- prepare_points(x, data, call)
  params <- direction_params(tol, batch_size, min_batches, patience, call)
  directions <- check_directions(directions, exact, call)
  search <- check_search(search, exact, call)
  engine <- choose_engine("tukey", points, exact, directions, search, call)
  depth_by_engine(engine, points, params, seed, call)
}
