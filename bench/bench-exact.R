# Exact Tukey and simplicial depth in two dimensions against ddalpha's exact
# algorithms (comparison only: ddalpha is not a dependency), side by side in
# one R process, alternating, with the median of the timed runs.
#
#   Rscript bench/bench-exact.R [reps]
#
# Sizes: n = 1000 observations with m = 200 query points, and n = m = 5000.
# For each size and notion it prints both times, their ratio and whether the
# values are identical; times are processor seconds (user + system), with
# the elapsed seconds beside them. ddalpha's exact simplicial depth counts in 32-bit
# integers, so for large n (C(n, 3) beyond 2^31, n above about 2344) its
# values are wrong (far above 1) and are not compared (NA).
# Also prints the estimate with the Monte Carlo routine (exact = FALSE) for
# the first size, for scale.

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "common.R"))
suppressPackageStartupMessages(library(varnex))
if (!requireNamespace("ddalpha", quietly = TRUE)) stop("ddalpha is needed for this comparison")
peer_halfspace <- getExportedValue("ddalpha", "depth.halfspace")
peer_simplicial <- getExportedValue("ddalpha", "depth.simplicial")

reps <- bench_args(list(reps = 5L))$reps
options(varnex.progress = FALSE)

# Times f and g alternately, reps times each after one warm-up; returns the
# median processor times (user + system: both sides run on one thread, and
# on a shared machine the elapsed time mostly measures the wait for a core),
# the median elapsed times and the last values.
alternate <- function(f, g) {
  r <- bench_alternate(list(f, g), reps, warmup = TRUE) # nolint: object_usage_linter. In common.R.
  list(ours = r[[1]]$cpu, peer = r[[2]]$cpu, ours_elapsed = r[[1]]$elapsed,
       peer_elapsed = r[[2]]$elapsed, a = r[[1]]$value, b = r[[2]]$value)
}

rows <- list()
for (size in list(c(n = 1000, m = 200), c(n = 5000, m = 5000))) {
  n <- size[["n"]]
  m <- size[["m"]]
  set.seed(1)
  data <- matrix(rnorm(2 * n), ncol = 2)
  x <- rbind(matrix(rnorm(2 * (m - 10), sd = 1.2), ncol = 2), data[1:10, ])
  r <- alternate(function() as.numeric(depth_tukey(x, data)),
                 function() peer_halfspace(x, data, exact = TRUE))
  rows[[length(rows) + 1L]] <- data.frame(
    notion = "tukey", n = n, m = m, varnex = r$ours, ddalpha = r$peer,
    ratio = r$ours / r$peer, varnex_elapsed = r$ours_elapsed,
    ddalpha_elapsed = r$peer_elapsed, identical = identical(r$a, r$b)
  )
  r <- alternate(function() as.numeric(depth_simplicial(x, data)),
                 function() peer_simplicial(x, data, exact = TRUE))
  peer_valid <- all(r$b <= 1)
  rows[[length(rows) + 1L]] <- data.frame(
    notion = "simplicial", n = n, m = m, varnex = r$ours, ddalpha = r$peer,
    ratio = r$ours / r$peer, varnex_elapsed = r$ours_elapsed,
    ddalpha_elapsed = r$peer_elapsed,
    identical = if (peer_valid) identical(r$a, r$b) else NA
  )
  if (!peer_valid) {
    cat(sprintf("n = %d: ddalpha's simplicial values reach %.1f (overflow); not compared\n",
                n, max(r$b)))
  } else if (!identical(r$a, r$b)) {
    cat(sprintf("n = %d: simplicial values differ by at most %.3g (rounding of the division)\n",
                n, max(abs(r$a - r$b))))
  }
}
bench_print(rows)

# Scale: the Monte Carlo estimates at the first size.
set.seed(1)
data <- matrix(rnorm(2000), ncol = 2)
x <- matrix(rnorm(400, sd = 1.2), ncol = 2)
exact <- depth_tukey(x, data)
run <- bench_time(function() depth_tukey(x, data, exact = FALSE, seed = 1))
t_mc <- run$cpu
mc <- run$value
cat(sprintf(paste0("Monte Carlo Tukey, n = 1000, m = 200: %.2f s (CPU), ",
                   "%.0f%% of values exact, mean error %.2f observations\n"),
            t_mc, 100 * mean(mc == exact), mean(mc - exact) * 1000))
