# Accuracy of the Monte Carlo depths at their default settings, against the
# exact depth (Tukey: varnex's exact 2-D depth and ddalpha's exact depth in
# 3-D; simplicial: varnex's exact 2-D depth; projection: a reference of
# 64,000 directions), and how more directions tighten it. Standard normal
# data, n = 500 observations, 100 query points drawn from the same law.
# Run: R_LIBS=... Rscript bench/bench-accuracy.R
suppressPackageStartupMessages(library(varnex))
options(varnex.progress = FALSE)
set.seed(2024)
n <- 500
m <- 100

summarise <- function(est, ref, unit) {
  err <- (est - ref) / unit
  c(mean_abs = mean(abs(err)), q90_abs = unname(quantile(abs(err), 0.9)),
    max_abs = max(abs(err)), share_exact = mean(abs(err) < 1e-9))
}
timed <- function(expr) {
  t <- system.time(v <- force(expr))[["elapsed"]]
  list(value = v, ms_per_point = 1000 * t / m)
}
rows <- list()
add <- function(label, est, ref, unit, unit_label) {
  rows[[label]] <<- c(summarise(est$value, ref, unit), ms_per_point = est$ms_per_point)
  attr(rows[[label]], "unit") <- unit_label
}

for (d in 2:3) {
  data <- matrix(rnorm(n * d), ncol = d)
  x <- matrix(rnorm(m * d), ncol = d)
  exact <- if (d == 2) depth_tukey(x, data, exact = TRUE) else
    ddalpha::depth.halfspace(x, data, exact = TRUE)
  add(sprintf("tukey d=%d default (3,072-32,000 dirs)", d),
      timed(depth_tukey(x, data, exact = FALSE, seed = 1)), exact, 1 / n, "1/n")
  add(sprintf("tukey d=%d min_batches=200 (>=12,800 dirs)", d),
      timed(depth_tukey(x, data, exact = FALSE, seed = 1, min_batches = 200)), exact, 1 / n, "1/n")

  ref <- depth_projection(x, data, seed = 99, min_batches = 1000)
  add(sprintf("projection d=%d default (1,024-32,000 dirs)", d),
      timed(depth_projection(x, data, seed = 1)), ref, 1, "depth")
  add(sprintf("projection d=%d min_batches=200 (>=12,800 dirs)", d),
      timed(depth_projection(x, data, seed = 1, min_batches = 200)), ref, 1, "depth")
}

data <- matrix(rnorm(n * 2), ncol = 2)
x <- matrix(rnorm(m * 2), ncol = 2)
exact <- depth_simplicial(x, data, exact = TRUE)
inside <- exact > 0
rel <- function(est) list(value = est$value[inside] / exact[inside], ms_per_point = est$ms_per_point)
# relative error, over the points of positive depth
add("simplicial d=2 default (512-9,984 simplices), relative",
    rel(timed(depth_simplicial(x, data, exact = FALSE, seed = 1))), 1, 1, "relative")
add("simplicial d=2 tol=0.01, max_batches=2000, relative",
    rel(timed(depth_simplicial(x, data, exact = FALSE, seed = 1, tol = 0.01, max_batches = 2000))),
    1, 1, "relative")

out <- do.call(rbind, rows)
options(width = 200)
print(signif(out, 3))
