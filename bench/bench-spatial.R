# Spatial depth: the native routine against the same formula in vectorised R.
#
#   Rscript bench/bench-spatial.R [n] [m] [d] [reps]
#
# Defaults: n = 10000 observations, m = 1000 query points, d = 5, 3 timed
# runs each (the median is reported). Thread settings come from the usual
# RCPP_PARALLEL_* environment variables; the native routine is also timed
# with one thread. Each point is one parallel loop of about a hundred
# microseconds, so other load on the machine shows strongly in the threaded
# figure: compare figures taken on an idle machine.

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "common.R"))
suppressPackageStartupMessages(library(varnex))

opt <- bench_args(list(n = 10000L, m = 1000L, d = 5L, reps = 3L))
n <- opt$n
m <- opt$m
d <- opt$d
reps <- opt$reps

# The formula, vectorised over the observations, one query point at a time.
spatial_r <- function(x, data) {
  vapply(seq_len(nrow(x)), function(i) {
    diff <- matrix(x[i, ], nrow(data), ncol(data), byrow = TRUE) - data
    dist <- sqrt(rowSums(diff^2))
    keep <- !(dist < 1e-10)
    if (!any(keep)) return(0)
    1 - sqrt(sum(colMeans(diff[keep, , drop = FALSE] / dist[keep])^2))
  }, 0)
}

time_median <- function(f) bench_time(f, reps, warmup = TRUE)$elapsed

set.seed(1)
data <- matrix(rnorm(n * d), n, d)
x <- rbind(matrix(rnorm((m - 10) * d, sd = 1.5), m - 10, d), data[1:10, ])

native <- depth_spatial(x, data)
plain <- spatial_r(x, data)
max_diff <- max(abs(native - plain))
stopifnot(max_diff < 1e-12)

# Native timings with the thread count as given, and with one thread (set
# for the loop only; RcppParallel reads the variable at every loop).
t_native <- time_median(function() depth_spatial(x, data))
t_native_1 <- bench_with_env(c(RCPP_PARALLEL_NUM_THREADS = "1"),
                             function() time_median(function() depth_spatial(x, data)))
t_r <- time_median(function() spatial_r(x, data))

cat(sprintf("spatial depth, n = %d, m = %d, d = %d, median of %d runs\n", n, m, d, reps))
cat(sprintf("  back end: %s, threads: %s\n",
            Sys.getenv("RCPP_PARALLEL_BACKEND", "default (tbb)"),
            Sys.getenv("RCPP_PARALLEL_NUM_THREADS", "default")))
cat(sprintf("  native depth_spatial:      %8.3f s (%6.1f us per point)\n", t_native,
            1e6 * t_native / m))
cat(sprintf("  native, one thread:        %8.3f s (%6.1f us per point)\n", t_native_1,
            1e6 * t_native_1 / m))
cat(sprintf("  plain R formula:           %8.3f s (%6.1f us per point)\n", t_r, 1e6 * t_r / m))
cat(sprintf("  ratio R / native:          %8.1f\n", t_r / t_native))
cat(sprintf("  ratio R / native, 1 thread:%8.1f\n", t_r / t_native_1))
cat(sprintf("  largest difference:        %.2e\n", max_diff))
