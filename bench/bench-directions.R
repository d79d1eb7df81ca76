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

elapsed <- function(expr) {
  t <- system.time(value <- force(expr))[["elapsed"]]
  list(value = value, time = t)
}

tukey <- function(x, data, seed) {
  do.call(depth_tukey, c(list(x, data, seed = seed), settings$tukey))
}
projection <- function(x, data, seed) {
  do.call(depth_projection, c(list(x, data, seed = seed), settings$projection))
}

set.seed(20240601)
n <- 1000
m <- 200
runs <- list()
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
print(table, row.names = FALSE)
