# Memory and time of bagplot() and the two-dimensional Tukey median,
# depth_median(method = "tukey"), on standard normal samples.
#
#   Rscript bench/bench-regions.R [sizes...]
#   VARNEX_BENCH_BASELINE=<git ref> Rscript bench/bench-regions.R 500 1000
#
# Default sizes: 500 1000 2500 10000 100000. For each size and function it
# prints the processor seconds (user + system), the elapsed seconds and the
# largest memory R held during the call (gc()'s "max used", Mb, after a
# reset). With VARNEX_BENCH_BASELINE set (run from the package's checkout),
# the region code of that commit is loaded over the installed package and
# measured beside it in the same process ("before"); it grows with the square
# of the number of bounding lines, so keep its sizes small.
#
# Also prints, at sizes where both are computed, how far the
# approximation used for large samples is from the exact regions: the
# relative difference of the bag areas and the distance between the medians
# in units of the data's standard deviation.

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "common.R"))
suppressPackageStartupMessages(library(varnex))
options(varnex.progress = FALSE)
ns <- asNamespace("varnex")
args <- as.numeric(commandArgs(trailingOnly = TRUE))
sizes <- if (length(args) > 0L) args else c(500, 1000, 2500, 10000, 100000)

baseline <- Sys.getenv("VARNEX_BENCH_BASELINE")
engines <- list(after = ns)
if (nzchar(baseline)) {
  before <- new.env(parent = ns)
  # The files were renamed once; a baseline holds one name or the other.
  files <- list(c("R/engine_exact_low_dim.R", "R/exact_low_dim.R"),
                c("R/tukey_regions.R", "R/depth_regions.R"), "R/bagplot.R", "R/depth_median.R")
  for (names in files) {
    for (file in names) {
      code <- suppressWarnings(system2("git", c("show", paste0(baseline, ":", file)),
                                       stdout = TRUE, stderr = FALSE))
      if (is.null(attr(code, "status"))) break
    }
    eval(parse(text = code), envir = before)
  }
  engines <- list(before = before, after = ns)
}

measure <- function(f) {
  invisible(gc(reset = TRUE))
  base <- sum(gc()[, 2L])
  run <- bench_time(f) # nolint: object_usage_linter. In common.R.
  mem <- sum(gc()[, 6L]) - base
  list(cpu = run$cpu, elapsed = run$elapsed, mb = mem, value = run$value)
}

polygon_area <- function(p) {
  q <- p[c(2:nrow(p), 1L), , drop = FALSE]
  abs(sum(p[, 1L] * q[, 2L] - q[, 1L] * p[, 2L])) / 2
}

rows <- list()
for (n in sizes) {
  set.seed(1)
  x <- matrix(rnorm(2 * n), ncol = 2)
  for (engine in names(engines)) {
    env <- engines[[engine]]
    b <- measure(function() env$bagplot_parts(x, 3))
    m <- measure(function() env$tukey_median_2d(x))
    rows[[length(rows) + 1L]] <- data.frame(
      n = n, code = engine, bag_cpu = b$cpu, bag_elapsed = b$elapsed, bag_mb = b$mb,
      median_cpu = m$cpu, median_elapsed = m$elapsed, median_mb = m$mb,
      bag_area = polygon_area(b$value$bag)
    )
  }
  print(rows[[length(rows)]], row.names = FALSE)
}
bench_print(rows, "bagplot() and the Tukey median: seconds and Mb")

# The approximation against the exact regions, at sizes where both run
# (skipped with VARNEX_BENCH_ACCURACY=0).
if (identical(Sys.getenv("VARNEX_BENCH_ACCURACY"), "0")) quit(save = "no")
accuracy <- list()
for (n in c(500, 1000, 2000, 3000)) {
  set.seed(2)
  x <- matrix(rnorm(2 * n), ncol = 2)
  exact <- ns$bagplot_parts(x, 3, exact = TRUE)
  counts <- ns$tukey_counts_fan(x)
  top <- max(counts)
  inner <- ns$tukey_innermost_fan(x, top, x[which.max(counts), , drop = FALSE])$region
  centre <- ns$polygon_centroid(inner)
  sizes_k <- rev(cumsum(rev(tabulate(counts, top))))
  k <- which(sizes_k <= floor(n / 2))[1L]
  regions <- ns$tukey_regions_fan(x, c(k, k - 1L))
  lambda <- (n / 2 - sizes_k[k]) / (sizes_k[k - 1L] - sizes_k[k])
  bag <- ns$interpolate_regions(regions[[1L]], regions[[2L]], centre, lambda)
  accuracy[[length(accuracy) + 1L]] <- data.frame(
    n = n,
    bag_area_rel_diff = polygon_area(bag) / polygon_area(exact$bag) - 1,
    median_distance_sd = sqrt(sum((centre - exact$median)^2)),
    depth_max_count_diff = max(counts - round(exact$depth * n))
  )
}
bench_print(accuracy, "The approximation against the exact regions")
