# The per-point random engine: the native Monte Carlo routines draw
# directions (or simplices) for each query point from its own seed until
# the estimate settles, over blocks of query rows run by run_blocks().

# Query row i of a native call draws from the seed seed + 10000 * i; must
# agree with src/directions.h.
point_seed_stride <- 10000

# The per-point direction search ends after this many batches, or after
# min_batches if that is larger; must agree with kMaxDirectionBatches
# (src/constants.h).
max_direction_batches <- 500

# Checked settings of the per-point draws, in the routines' order: those
# every Monte Carlo routine takes, then patience (directions) or
# max_batches (simplices).
draw_params <- function(tol, batch_size, min_batches, call) {
  list(
    tol = check_tolerance(tol, call),
    batch_size = check_count(batch_size, "batch_size", min = 1, call = call),
    min_batches = check_count(min_batches, "min_batches", call = call)
  )
}

direction_params <- function(tol, batch_size, min_batches, patience, call) {
  params <- draw_params(tol, batch_size, min_batches, call)
  params$patience <- check_count(patience, "patience", min = 1, call = call)
  check_draw_budget(params$batch_size, max(max_direction_batches, params$min_batches), call)
  params
}

simplex_params <- function(tol, batch_size, min_batches, max_batches, call) {
  params <- draw_params(tol, batch_size, min_batches, call)
  params$max_batches <- check_count(max_batches, "max_batches", call = call)
  if (params$max_batches < params$min_batches) {
    abort_varnex("`max_batches` must be at least `min_batches`.", "varnex_error_argument",
                 call)
  }
  check_draw_budget(params$batch_size, params$max_batches, call)
  params
}

# Depth of the prepared points by the notion's native Monte Carlo routine.
random_depth <- function(points, notion, params, seed, call = NULL) {
  routine <- native(get(notion_info(notion, "routine"), mode = "function"), call)
  evaluate_rows(points, function(q) run_monte_carlo(routine, q, points$data, params, seed))
}

# Runs a Monte Carlo routine over all query rows with the given seed.
run_monte_carlo <- function(routine, x, data, params, seed) {
  compute <- monte_carlo_block(routine, data, params, seed)
  attr(compute, "row_seconds") <- monte_carlo_row_seconds(routine, dim(data), params)
  run_blocks(x, compute)
}

# The function that evaluates one block of a Monte Carlo depth. It is built
# here, in a small environment, because it travels to the workers of a future
# plan together with everything its environment holds.
monte_carlo_block <- function(routine, data, params, seed) {
  force(routine)
  force(data)
  force(seed)
  p <- unname(params)
  function(rows, first_row) {
    routine(rows, data, p[[1L]], p[[2L]], p[[3L]], p[[4L]], block_seed(seed, first_row))
  }
}

# Rough single-thread seconds per query row, from the work of a row (draws x
# n x d) with constants measured on a 2020s x86-64 core (bench/micro/bench-cluster.R
# prints them). They only need the order of magnitude: they decide whether a
# run is worth sending to a future plan's workers.
monte_carlo_row_seconds <- function(routine, dims, params) {
  n <- dims[[1L]]
  d <- dims[[2L]]
  # In doubles: the product overflows R's integers for extreme settings.
  draws <- max(1, as.double(params[[2L]])) * max(1, as.double(params[[3L]]))
  per_draw <- if (identical(unwrap_native(routine), simplicial_depth_cpp)) {
    3e-6 + 1.5e-8 * (d + 1)^3
  } else {
    2e-10 * n * (d + log2(max(n, 2)))
  }
  2e-5 + draws * per_draw
}
