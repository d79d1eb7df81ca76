# Runs a Monte Carlo routine over all query rows with the given seed.
run_monte_carlo <- function(routine, x, data, params, seed) {
  routine(x, data, params[[1L]], params[[2L]], params[[3L]], params[[4L]], seed)
}
