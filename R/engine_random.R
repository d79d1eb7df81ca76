# The per-point random engine: the native Monte Carlo routines draw
# directions (or simplices) for each query point from its own seed until
# the estimate settles, over blocks of query rows run by run_blocks().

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
# n x d) with constants measured on a 2020s x86-64 core (bench/bench-cluster.R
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
