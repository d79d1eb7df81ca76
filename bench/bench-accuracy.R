# Accuracy of the Monte Carlo depths against the exact depth (Tukey:
# varnex's exact 2-D depth and ddalpha's exact depth in 3-D; simplicial:
# varnex's exact 2-D depth; projection: a reference of 64,000 random
# directions per point), at the default settings and with more directions.
# Standard normal data, n = 500 observations, 100 query points drawn from
# the same law. The errors depend on the seeds only.
#
#   Rscript bench/bench-accuracy.R [write]
#
# write: TRUE to write the tables to bench/results/accuracy_*.csv, from
# which the help pages of depth_tukey(), depth_projection() and
# depth_simplicial() take their accuracy tables (default FALSE).
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "common.R"))
suppressPackageStartupMessages(library(varnex))
options(varnex.progress = FALSE)
opt <- bench_args(list(write = FALSE))
n <- 500
m <- 100

set.seed(2024)
clouds <- lapply(c(d2 = 2, d3 = 3), function(d) {
  list(data = matrix(rnorm(n * d), ncol = d), x = matrix(rnorm(m * d), ncol = d))
})
plane <- list(data = matrix(rnorm(n * 2), ncol = 2), x = matrix(rnorm(m * 2), ncol = 2))

# Tukey depth, errors in observations (units of 1/n).
tukey_cases <- list(
  list(d = 2, setting = "default, `exact = FALSE`", directions = "3,072 to 32,000",
       args = list(exact = FALSE)),
  list(d = 2, setting = "`min_batches = 200`", directions = "12,800 to 32,000",
       args = list(exact = FALSE, min_batches = 200)),
  list(d = 3, setting = "`search = \"random\"`", directions = "3,072 to 32,000",
       args = list(exact = FALSE, search = "random")),
  list(d = 3, setting = "`search = \"random\", min_batches = 200`",
       directions = "12,800 to 32,000",
       args = list(exact = FALSE, search = "random", min_batches = 200)),
  list(d = 3, setting = "`directions = 10000`", directions = "10,000 (shared)",
       args = list(directions = 10000))
)
exact_tukey <- list(
  d2 = depth_tukey(clouds$d2$x, clouds$d2$data, exact = TRUE),
  d3 = ddalpha::depth.halfspace(clouds$d3$x, clouds$d3$data, exact = TRUE)
)
tukey <- bench_bind(lapply(tukey_cases, function(case) {
  cloud <- clouds[[paste0("d", case$d)]]
  run <- bench_time(function() {
    do.call(depth_tukey, c(list(cloud$x, cloud$data, seed = 1), case$args))
  })
  err <- abs(run$value - exact_tukey[[paste0("d", case$d)]]) * n
  data.frame(d = case$d, setting = case$setting, directions = case$directions,
             mean_error = mean(err), q90_error = unname(quantile(err, 0.9)),
             max_error = max(err), share_exact = mean(err < 1e-9),
             ms_per_point = 1000 * run$cpu / m)
}))
bench_print(tukey, "Tukey depth, errors in observations (1/n)")

# Projection depth, absolute errors of the depth.
projection_cases <- list(
  list(d = 2, setting = "default", directions = "1,024 to 32,000", args = list()),
  list(d = 2, setting = "`min_batches = 200`", directions = "12,800 to 32,000",
       args = list(min_batches = 200)),
  list(d = 3, setting = "`search = \"random\"`", directions = "1,024 to 32,000",
       args = list(search = "random")),
  list(d = 3, setting = "`search = \"random\", min_batches = 200`",
       directions = "12,800 to 32,000", args = list(search = "random", min_batches = 200))
)
reference <- lapply(clouds, function(cloud) {
  depth_projection(cloud$x, cloud$data, seed = 99, min_batches = 1000, search = "random")
})
projection <- bench_bind(lapply(projection_cases, function(case) {
  cloud <- clouds[[paste0("d", case$d)]]
  run <- bench_time(function() {
    do.call(depth_projection, c(list(cloud$x, cloud$data, seed = 1), case$args))
  })
  err <- abs(run$value - reference[[paste0("d", case$d)]])
  data.frame(d = case$d, setting = case$setting, directions = case$directions,
             mean_error = mean(err), q90_error = unname(quantile(err, 0.9)),
             max_error = max(err), ms_per_point = 1000 * run$cpu / m)
}))
bench_print(projection, "Projection depth, absolute errors against 64,000 directions")

# Simplicial depth in two dimensions, absolute errors and the median
# relative error over the points of depth above 0.01.
simplicial_cases <- list(
  list(setting = "default", simplices = "512 to 9,984", args = list()),
  list(setting = "`tol = 0.01, max_batches = 2000`", simplices = "512 to 128,000",
       args = list(tol = 0.01, max_batches = 2000))
)
exact_simplicial <- depth_simplicial(plane$x, plane$data, exact = TRUE)
inside <- exact_simplicial > 0.01
simplicial <- bench_bind(lapply(simplicial_cases, function(case) {
  run <- bench_time(function() {
    do.call(depth_simplicial, c(list(plane$x, plane$data, exact = FALSE, seed = 1), case$args))
  })
  err <- abs(run$value - exact_simplicial)
  data.frame(setting = case$setting, simplices = case$simplices, mean_error = mean(err),
             median_relative_error = median(err[inside] / exact_simplicial[inside]),
             max_error = max(err), ms_per_point = 1000 * run$cpu / m)
}))
bench_print(simplicial, "Simplicial depth, d = 2, errors against the exact depth")
cat("exact simplicial depth range:", range(exact_simplicial), "\n")

if (isTRUE(opt$write)) {
  bench_write(tukey, "accuracy_tukey")
  bench_write(projection, "accuracy_projection")
  bench_write(simplicial, "accuracy_simplicial")
}
