# Tukey and projection depth against the peer package ddalpha, in one R
# process on the same standard normal data: n = 1000 observations, m = 200
# query points, d = 2, 3, 5. Run from the package root after installing
# varnex and ddalpha (Debian: r-cran-ddalpha):
#   Rscript bench/bench-directions.R
# Optional arguments: tol batch_size min_batches patience, used for both
# depth_tukey and depth_projection (default: each function's defaults).
# Set RCPP_PARALLEL_BACKEND / RCPP_PARALLEL_NUM_THREADS to compare back ends.
#
# Errors (d = 2, 3): mean absolute difference to
# - Tukey: the exact halfspace depth, ddalpha::depth.halfspace(exact = TRUE);
# - projection: a reference from very many directions, the smaller of
#   ddalpha with 100,000 directions and depth_projection with 16 batches of
#   2048 directions. Both only overestimate the depth (they maximise the
#   outlyingness over a subset of directions), so the smaller is the closer.
#   ddalpha's projection depth uses the raw MAD like varnex (with many
#   directions the outlyingness of the two agree to 0.1%), so the values are
#   compared as they are.
# All timed runs come first, the references after them.
#
# Then further rows, each timed side by side with ddalpha in this process:
# - per draw, one core: microseconds per direction of depth_tukey and
#   depth_projection (n = 1000; d = 2, 3, 5), every point run for exactly 500
#   batches of 64; with the portable back end on one thread a batch is one
#   chunk, so the figure is the kernel's with seeding spread over 64 draws,
#   and with the default back end every draw seeds its own stream;
# - Tukey on every observation of n = 2000 (d = 2 and 5), errors against the
#   exact depth where it is computable (d = 2);
# - projection at n = 10000 (m = 20, d = 2).
# Set VARNEX_BENCH_PART=more to run only these rows.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "common.R"))
suppressMessages({
  library(ddalpha)
  library(varnex)
})

args <- commandArgs(trailingOnly = TRUE)
defaults <- function(f) {
  lapply(formals(f)[c("tol", "batch_size", "min_batches", "patience")], eval)
}
settings_of <- function(f) {
  if (length(args) != 4) return(defaults(f))
  list(tol = as.numeric(args[1]), batch_size = as.integer(args[2]),
       min_batches = as.integer(args[3]), patience = as.integer(args[4]))
}
settings <- list(tukey = settings_of(depth_tukey), projection = settings_of(depth_projection))
for (name in names(settings)) {
  s <- settings[[name]]
  cat(sprintf("%s: tol = %g, batch_size = %d, min_batches = %d, patience = %d\n",
              name, s$tol, s$batch_size, s$min_batches, s$patience))
}
cat(sprintf("threads: %s, back end: %s\n",
            Sys.getenv("RCPP_PARALLEL_NUM_THREADS", "default"),
            Sys.getenv("RCPP_PARALLEL_BACKEND", "tbb")))

# Elapsed seconds of one run (both sides may use several threads here).
elapsed <- function(expr) {
  run <- bench_once(expr) # nolint: object_usage_linter. In common.R.
  list(value = run$value, time = run$elapsed)
}

tukey <- function(x, data, seed) {
  do.call(depth_tukey, c(list(x, data, seed = seed), settings$tukey))
}
projection <- function(x, data, seed) {
  do.call(depth_projection, c(list(x, data, seed = seed), settings$projection))
}

part <- Sys.getenv("VARNEX_BENCH_PART", "all")
set.seed(20240601)
n <- 1000
m <- 200
runs <- list()
if (part == "all") {
for (d in c(2L, 3L, 5L)) {
  data <- matrix(rnorm(n * d), n)
  x <- matrix(rnorm(m * d), m)
  runs[[as.character(d)]] <- list(
    d = d, data = data, x = x,
    vt = elapsed(tukey(x, data, seed = 1)),
    dt = elapsed(depth.halfspace(x, data, exact = FALSE, num.directions = 1000)),
    vp = elapsed(projection(x, data, seed = 1)),
    dp = elapsed(depth.projection(x, data, method = "random", num.directions = 1000))
  )
}

rows <- lapply(runs, function(r) {
  err <- rep(NA_real_, 4)
  if (r$d <= 3) {
    exact <- depth.halfspace(r$x, r$data, exact = TRUE)
    ref <- pmin(
      depth.projection(r$x, r$data, method = "random", num.directions = 100000),
      depth_projection(r$x, r$data, tol = 1e-3, batch_size = 2048, min_batches = 16,
                       patience = 1, seed = 2)
    )
    err <- c(mean(abs(r$vt$value - exact)), mean(abs(r$dt$value - exact)),
             mean(abs(r$vp$value - ref)), mean(abs(r$dp$value - ref)))
  }
  data.frame(
    d = r$d,
    depth = c("tukey", "tukey", "projection", "projection"),
    method = c("varnex", "ddalpha 1000 dirs", "varnex", "ddalpha 1000 dirs"),
    seconds = c(r$vt$time, r$dt$time, r$vp$time, r$dp$time),
    ratio = c(r$vt$time / r$dt$time, 1, r$vp$time / r$dp$time, 1),
    mean_abs_error = err
  )
})
table <- do.call(rbind, rows)
table$seconds <- round(table$seconds, 3)
table$ratio <- round(table$ratio, 2)
table$mean_abs_error <- signif(table$mean_abs_error, 3)
bench_print(table)
}

# Per draw at one core.
per_draw <- function(fun, x, data, backend) {
  # CPU time of the process (all threads): steadier than elapsed time on a
  # shared machine.
  # nolint start: object_usage_linter. bench_with_env() and bench_time() are in common.R.
  t <- bench_with_env(c(RCPP_PARALLEL_BACKEND = backend, RCPP_PARALLEL_NUM_THREADS = "1"),
                      function() bench_time(function() fun(x, data, 0.01, 64L, 500L, 1L, 1L))$cpu)
  # nolint end
  t / (nrow(x) * 500 * 64) * 1e6
}
set.seed(20240602)
draws <- do.call(rbind, lapply(c(2L, 3L, 5L), function(d) {
  data <- matrix(rnorm(1000 * d), 1000)
  x <- matrix(rnorm(10 * d), 10)
  data.frame(
    d = d,
    tukey_kernel_us = per_draw(varnex:::tukey_depth_cpp, x, data, "tinythread"),
    tukey_seeded_us = per_draw(varnex:::tukey_depth_cpp, x, data, "tbb"),
    projection_kernel_us = per_draw(varnex:::projection_depth_cpp, x[1:2, ], data,
                                    "tinythread")
  )
}))
cat("\nPer draw, one core, n = 1000 (microseconds):\n")
bench_print(draws)

# Tukey on every observation; projection at n = 10000.
more <- list()
for (d in c(2L, 5L)) {
  data <- matrix(rnorm(2000 * d), 2000)
  vt <- elapsed(tukey(data, data, seed = 1))
  dt <- elapsed(depth.halfspace(data, data, exact = FALSE, num.directions = 1000))
  err <- c(NA_real_, NA_real_)
  if (d == 2) {
    exact <- depth.halfspace(data, data, exact = TRUE)
    err <- c(mean(abs(vt$value - exact)), mean(abs(dt$value - exact)))
  }
  more[[length(more) + 1]] <- data.frame(
    case = sprintf("tukey, every obs of n = 2000, d = %d", d),
    varnex_s = vt$time, ddalpha_s = dt$time, varnex_err = err[1], ddalpha_err = err[2])
}
data <- matrix(rnorm(10000 * 2), 10000)
x <- matrix(rnorm(20 * 2), 20)
vp <- elapsed(projection(x, data, seed = 1))
dp <- elapsed(depth.projection(x, data, method = "random", num.directions = 1000))
more[[length(more) + 1]] <- data.frame(
  case = "projection, n = 10000, m = 20, d = 2", varnex_s = vp$time,
  ddalpha_s = dp$time, varnex_err = NA_real_, ddalpha_err = NA_real_)
more <- do.call(rbind, more)
more$ratio <- round(more$varnex_s / more$ddalpha_s, 2)
more[, c("varnex_err", "ddalpha_err")] <- signif(more[, c("varnex_err", "ddalpha_err")], 3)
cat("\n")
bench_print(more)
