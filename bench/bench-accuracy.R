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

# Shared directions (exactly D per point) and the simplicial depth's absolute
# and median relative errors.
set.seed(2024)
n <- 500; m <- 100
res <- list()
for (d in 2:3) {
  data <- matrix(rnorm(n * d), ncol = d)
  x <- matrix(rnorm(m * d), ncol = d)
  exact <- if (d == 2) depth_tukey(x, data, exact = TRUE) else ddalpha::depth.halfspace(x, data, exact = TRUE)
  for (D in c(1000, 10000)) {
    t <- system.time(e <- depth_tukey(x, data, directions = D, seed = 1))[["elapsed"]]
    err <- (e - exact) * n
    res[[sprintf("tukey d=%d directions=%d", d, D)]] <- c(mean_abs = mean(abs(err)), q90 = unname(quantile(abs(err), .9)), max = max(abs(err)), share_exact = mean(abs(err) < 1e-9), ms_per_point = 1000 * t / m)
  }
}
data <- matrix(rnorm(n * 2), ncol = 2); x <- matrix(rnorm(m * 2), ncol = 2)
exact <- depth_simplicial(x, data, exact = TRUE)
for (args in list(list(), list(tol = 0.01, max_batches = 2000))) {
  t <- system.time(e <- do.call(depth_simplicial, c(list(x, data, exact = FALSE, seed = 1), args)))[["elapsed"]]
  err <- e - exact
  res[[paste("simplicial d=2 absolute", if (length(args)) "tol=0.01,max_batches=2000" else "default")]] <-
    c(mean_abs = mean(abs(err)), q90 = unname(quantile(abs(err), .9)), max = max(abs(err)), share_exact = mean(abs(err) < 1e-12), ms_per_point = 1000 * t / m)
  res[[paste("simplicial d=2 median relative", if (length(args)) "tol" else "default")]] <- c(median(abs(err[exact > 0.01] / exact[exact > 0.01])), NA, NA, NA, NA)
}
print(signif(do.call(rbind, res), 3))
cat("exact depth range:", range(exact), "\n")
