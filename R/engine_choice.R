# Which engine computes a call: the closed forms and exact algorithms
# ("exact"), the refined search around shared directions ("refined"),
# directions shared by all query points ("shared"), or directions (or
# simplices) drawn for each point until its estimate settles ("random").
# choose_engine() makes the choice from the notion table and the arguments;
# depth_by_engine() runs it. Each front end returns from one of the two.

# The engine of a call of `notion` on the prepared points, given its checked
# arguments `exact`, `directions` and `search`, in this order: exact where
# asked for or by default, then the refined search, then shared directions,
# then per-point random draws. Returns a list: `id` (one of the four names
# above), `notion`, `start` (starting directions of the refined search),
# `count` (shared directions) and `one_row` (whether shared directions let
# the Tukey depth work with a single observation).
choose_engine <- function(notion, points, exact = NULL, directions = NULL, search = NULL,
                          call = NULL) {
  engine <- list(id = "exact", notion = notion, start = NULL, count = NULL,
                 one_row = !is.null(directions))
  if (!notion_is_random(notion)) {
    return(engine)
  }
  d <- ncol(points$data)
  max_dim <- exact_dims_max(notion)
  if (max_dim >= 1 && is.null(directions) && !identical(search, "refined") &&
      resolve_exact(exact, d, call, max_dim = max_dim,
                    by_default = exact_by_default(notion, points))) {
    return(engine)
  }
  if (isTRUE(notion_info(notion, "refined")) && refined_search(search, directions, d)) {
    engine$id <- "refined"
    engine$start <- if (is.null(directions)) refine_start[[notion]] else directions
  } else if (isTRUE(notion_info(notion, "shared")) && !is.null(directions)) {
    engine$id <- "shared"
    engine$count <- directions
  } else {
    engine$id <- "random"
  }
  engine
}

# Depth of the prepared points of a Monte Carlo notion by the engine chosen
# for them; `params` are the checked settings of the per-point random draws
# and `seed` the seed as given. An exact call checks the seed but draws
# nothing; the estimates first check the rows they need. The result carries
# its provenance, attached once here after all blocks (in the session or on
# a plan's workers) are back, so every path gives the same record.
depth_by_engine <- function(engine, points, params, seed, call = NULL) {
  notion <- engine$notion
  if (engine$id == "exact") {
    return(new_depth_result(exact_depth(points, notion, seed, call), notion, "exact"))
  }
  check_rows(points$data, notion, exact = engine$one_row, call = call)
  seed <- resolve_seed(seed, call)
  values <- switch(engine$id,
                   refined = refined_depth(points, notion, engine$start, seed),
                   shared = shared_direction_depth(points, notion, engine$count, seed),
                   random = random_depth(points, notion, params, seed, call))
  new_depth_result(values, notion, engine$id, seed = seed_value(seed),
                   draws = engine_draws(engine, params))
}

# The least and the greatest number of directions (or simplices) a point
# sees. The refined search tries its candidates only while a point can
# still improve; the per-point draws stop when the estimate settles, so
# their range is the one the stopping rule allows.
engine_draws <- function(engine, params) {
  notion <- engine$notion
  switch(engine$id,
         shared = engine$count,
         refined = engine$start + c(0, refine_rounds[[notion]] * refine_candidates[[notion]]),
         random = {
           # Every point draws at least one batch.
           batches <- if (notion == "simplicial") {
             pmax(1, c(params$min_batches, params$max_batches))
           } else {
             c(max(1, params$min_batches), max(max_direction_batches, params$min_batches))
           }
           as.double(batches) * params$batch_size
         })
}

# Whether `exact = NULL` means the exact engine for these points: in the
# notion's default dimensions, and for the Tukey depth in three dimensions
# while the problem is small.
exact_by_default <- function(notion, points) {
  if (notion == "tukey") {
    return(exact_tukey_by_default(points))
  }
  ncol(points$data) <= exact_dims_max(notion, by_default = TRUE)
}

# Settles the `exact` argument: NULL means exact where an exact algorithm
# exists (up to `max_dim` columns) and `by_default` allows it.
resolve_exact <- function(exact, d, call = NULL, max_dim, by_default = TRUE) {
  if (!is.null(exact) && !is_scalar(exact, is.logical)) {
    abort_varnex("`exact` must be NULL, TRUE or FALSE.", "varnex_error_argument", call)
  }
  if (is.null(exact)) {
    return(d >= 1L && d <= max_dim && by_default)
  }
  if (exact && !(d >= 1L && d <= max_dim)) {
    abort_varnex(
      sprintf(paste0("`exact = TRUE` needs data with at most %d columns, not %d; ",
                     "use `exact = FALSE` for the Monte Carlo estimate."),
              max_dim, d),
      "varnex_error_argument", call
    )
  }
  exact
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
  if (!is_scalar(search, is.character) ||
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
