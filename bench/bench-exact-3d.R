# Exact Tukey depth in three dimensions against ddalpha's exact algorithm
# (comparison only: ddalpha is not a dependency), side by side in one R
# process, alternating, with the median of the timed runs.
#
#   Rscript bench/bench-exact-3d.R [reps] [seconds]
#
# Sizes: n = 1000 observations with m = 200 query points (standard normal
# and t3 data), and n = 250 with m = 200. For each it prints both processor
# times (user + system), their ratio, the elapsed times and whether the
# values are identical. Then, for one query point, the processor time per
# point as n doubles, and the largest n whose m = 200 points would take at
# most `seconds` (default 60), extrapolated by n^2 log n from the last
# measured size.

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "common.R"))
suppressPackageStartupMessages(library(varnex))
if (!requireNamespace("ddalpha", quietly = TRUE)) stop("ddalpha is needed for this comparison")
peer_halfspace <- getExportedValue("ddalpha", "depth.halfspace")

opt <- bench_args(list(reps = 3L, seconds = 60))
reps <- opt$reps
budget <- opt$seconds
options(varnex.progress = FALSE)

# Times f and g alternately, reps times each (no warm-up: one run is long);
# returns the median processor and elapsed times and the last values.
alternate <- function(f, g) {
  r <- bench_alternate(list(f, g), reps) # nolint: object_usage_linter. In common.R.
  list(ours = r[[1]]$cpu, peer = r[[2]]$cpu, ours_elapsed = r[[1]]$elapsed,
       peer_elapsed = r[[2]]$elapsed, a = r[[1]]$value, b = r[[2]]$value)
}

draw <- list(normal = function(k) rnorm(k), t3 = function(k) rt(k, df = 3))
rows <- list()
for (size in list(c(n = 1000, m = 200), c(n = 250, m = 200))) {
  for (kind in names(draw)) {
    n <- size[["n"]]
    m <- size[["m"]]
    set.seed(1)
    data <- matrix(draw[[kind]](3 * n), ncol = 3)
    x <- rbind(matrix(draw[[kind]](3 * (m - 10)), ncol = 3), data[1:10, ])
    r <- alternate(function() as.numeric(depth_tukey(x, data, exact = TRUE)),
                   function() peer_halfspace(x, data, exact = TRUE))
    rows[[length(rows) + 1L]] <- data.frame(
      data = kind, n = n, m = m, varnex = r$ours, ddalpha = r$peer,
      ratio = r$ours / r$peer, varnex_elapsed = r$ours_elapsed,
      ddalpha_elapsed = r$peer_elapsed, identical = identical(r$a, r$b)
    )
  }
}
bench_print(rows)

# Growth with n, per query point (a block of 4 points, median of reps).
growth <- list()
for (n in c(500, 1000, 2000, 4000)) {
  set.seed(2)
  data <- matrix(rnorm(3 * n), ncol = 3)
  x <- matrix(rnorm(12), ncol = 3)
  per_point <- bench_time(function() depth_tukey(x, data, exact = TRUE), reps)$cpu / 4
  growth[[length(growth) + 1L]] <- data.frame(n = n, seconds_per_point = per_point)
}
growth <- bench_print(growth)
last <- growth[nrow(growth), ]
cost <- function(n) n^2 * log(n)
reach <- uniroot(function(n) 200 * last$seconds_per_point * cost(n) / cost(last$n) - budget,
                 c(10, 1e6))$root
cat(sprintf("m = 200 points in %g s of processor time: n up to about %d (extrapolated)\n",
            budget, as.integer(reach)))
