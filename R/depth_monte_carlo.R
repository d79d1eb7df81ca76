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
  if (is.null(directions) && !identical(search, "refined") &&
      resolve_exact(exact, ncol(points$data), call, max_dim = 3L,
                    by_default = exact_tukey_by_default(points))) {
    return(exact_depth(points, "tukey", seed, call))
  }
  check_rows(points$data, "tukey", exact = !is.null(directions), call = call)
  seed <- resolve_seed(seed, call)
  if (refined_search(search, directions, ncol(points$data))) {
    start <- if (is.null(directions)) refine_start[["tukey"]] else directions
    return(refined_depth(points, "tukey", start, seed))
  }
  if (!is.null(directions)) {
    return(shared_direction_depth(points, "tukey", directions, seed))
  }
  evaluate_rows(points, function(q) {
    run_monte_carlo(native(tukey_depth_cpp, call), q, points$data, params, seed)
  })
}

#' Projection depth
#'
#' Estimate of the projection depth
#' \eqn{D(x) = 1 / (1 + O(x))}, where the outlyingness \eqn{O(x)} is the
#' largest value of \eqn{|u^T x - med(u^T X)| / MAD(u^T X)} over unit
#' directions \eqn{u}, by default found by a refined search in three or more
#' dimensions and among random directions otherwise. The MAD is the raw median absolute deviation (no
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
  check_rows(points$data, "projection", call = call)
  seed <- resolve_seed(seed, call)
  if (refined_search(search, directions, ncol(points$data))) {
    start <- if (is.null(directions)) refine_start[["projection"]] else directions
    return(refined_depth(points, "projection", start, seed))
  }
  if (!is.null(directions)) {
    return(shared_direction_depth(points, "projection", directions, seed))
  }
  evaluate_rows(points, function(q) {
    run_monte_carlo(native(projection_depth_cpp, call), q, points$data, params, seed)
  })
}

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
  if (resolve_exact(exact, ncol(points$data), call)) {
    return(exact_depth(points, "simplicial", seed, call))
  }
  check_rows(points$data, "simplicial", call = call)
  seed <- resolve_seed(seed, call)
  evaluate_rows(points, function(q) {
    run_monte_carlo(native(simplicial_depth_cpp, call), q, points$data, params, seed)
  })
}

# The number of shared directions: NULL (per-point draws) or a whole number
# of at least 1, which excludes an explicit exact = TRUE.
check_directions <- function(directions, exact, call) {
  if (is.null(directions)) {
    return(NULL)
  }
  directions <- check_count(directions, "directions", min = 1, call = call)
  if (isTRUE(exact)) {
    abort_varnex("Give either `exact = TRUE` or `directions`, not both.",
                 "varnex_error_argument", call)
  }
  directions
}

# The search: NULL (chosen by refined_search()), "refined" or "random";
# "refined" excludes an explicit exact = TRUE.
check_search <- function(search, exact, call) {
  if (is.null(search)) {
    return(NULL)
  }
  if (!is.character(search) || length(search) != 1L || is.na(search) ||
      !search %in% c("refined", "random")) {
    abort_varnex("`search` must be NULL, \"refined\" or \"random\".", "varnex_error_argument",
                 call)
  }
  if (search == "refined" && isTRUE(exact)) {
    abort_varnex("Give either `exact = TRUE` or `search = \"refined\"`, not both.",
                 "varnex_error_argument", call)
  }
  search
}

# Whether the estimate is the refined search: asked for, or by default in
# three or more dimensions unless `directions` asks for shared random
# directions alone.
refined_search <- function(search, directions, d) {
  if (!is.null(search)) {
    return(search == "refined")
  }
  is.null(directions) && d >= 3L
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
