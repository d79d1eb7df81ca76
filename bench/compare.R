# varnex against the peers installed here, one row per notion or task:
# ddalpha for the depths and the classifier, aplpack for the bagplot
# (comparison only: neither is a dependency). Both sides run in this
# process, alternating, on one thread (options(varnex.threads = 1); the
# peers have one), processor seconds (user + system), median of `reps` runs.
#
#   Rscript bench/compare.R [quick] [reps]
#
# quick: TRUE for smaller data and fewer runs (well under a minute); the
# full run takes a few minutes. Errors, by row:
# - Mahalanobis, spatial: largest absolute difference to the formula in
#   plain R (base mahalanobis(); the spatial sign mean);
# - Tukey 2-D exact, simplicial 2-D exact: largest absolute difference to
#   ddalpha's exact depth (so 0 for the peer) and whether they are identical;
# - Tukey 5-D, projection 5-D: mean absolute error against the pointwise
#   smallest of all estimates, a shared-directions run with many directions
#   among them (every estimate can only overestimate these depths); Tukey in
#   observations (units of 1/n);
# - bagplot: relative difference of the bag's area to the exact bag's
#   (varnex with exact = TRUE) and the distance of the median to the exact
#   Tukey median, in standard deviations of the data;
# - classifier: test accuracy on random halves of iris (higher is better),
#   spatial depth, each side's default separator.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "common.R"))
suppressPackageStartupMessages(library(varnex))
for (peer in c("ddalpha", "aplpack")) {
  if (!requireNamespace(peer, quietly = TRUE)) stop(peer, " is needed for this comparison")
}
dd <- function(name) getExportedValue("ddalpha", name)
opt <- bench_args(list(quick = FALSE, reps = 3L))  # `quick` alone means quick=TRUE
quick <- isTRUE(opt$quick)
reps <- if (quick) 1L else opt$reps
options(varnex.progress = FALSE, varnex.threads = 1)

rows <- list()
# One row from the two timed runs and their errors.
add <- function(task, size, r, errors, unit, peer, note = "") {
  rows[[length(rows) + 1L]] <<- data.frame(
    task = task, size = size, varnex_cpu_s = r[[1]]$cpu, varnex_error = errors[1],
    peer = peer, peer_cpu_s = r[[2]]$cpu, peer_error = errors[2], unit = unit, note = note,
    stringsAsFactors = FALSE
  )
}
size_label <- function(n, m, d) sprintf("n=%d m=%d d=%d", n, m, d)
max_diff <- function(a, b) max(abs(unname(a) - unname(b)))
normal <- function(n, d) matrix(rnorm(n * d), ncol = d)

# Mahalanobis depth of every observation.
set.seed(1)
n <- if (quick) 20000L else 200000L
d <- 5L
cloud <- normal(n, d)
r <- bench_alternate(list(function() depth_mahalanobis(cloud),
                          function() dd("depth.Mahalanobis")(cloud, cloud)), reps, warmup = TRUE)
formula <- 1 / (1 + mahalanobis(cloud, colMeans(cloud), cov(cloud)))
add("Mahalanobis", size_label(n, n, d), r,
    c(max_diff(r[[1]]$value, formula), max_diff(r[[2]]$value, formula)),
    "max |diff|, formula", "ddalpha")

# Spatial depth (without affine standardisation on either side).
n <- if (quick) 1000L else 5000L
m <- if (quick) 200L else 1000L
cloud <- normal(n, d)
query <- normal(m, d)
r <- bench_alternate(list(function() depth_spatial(query, cloud),
                          function() {
                            dd("depth.spatial")(query, cloud, mah.estimate = "none")
                          }), reps)
formula <- vapply(seq_len(m), function(i) {
  diff <- matrix(query[i, ], n, d, byrow = TRUE) - cloud
  1 - sqrt(sum(colMeans(diff / sqrt(rowSums(diff^2)))^2))
}, 0)
add("spatial", size_label(n, m, d), r,
    c(max_diff(r[[1]]$value, formula), max_diff(r[[2]]$value, formula)),
    "max |diff|, formula", "ddalpha, mah.estimate none")

# Exact depths in two dimensions.
n <- if (quick) 500L else 2000L
m <- if (quick) 100L else 500L
cloud <- normal(n, 2)
query <- normal(m, 2)
r <- bench_alternate(list(function() depth_tukey(query, cloud, exact = TRUE),
                          function() dd("depth.halfspace")(query, cloud, exact = TRUE)), reps)
add("Tukey 2-D exact", size_label(n, m, 2), r,
    c(max_diff(r[[1]]$value, r[[2]]$value), 0), "max |diff|, peer",
    "ddalpha exact",
    note = if (identical(as.numeric(r[[1]]$value), r[[2]]$value)) "identical" else "differ")
# The peer's exact simplicial depth counts in 32-bit integers and is wrong
# from about n = 1500 on (see bench/bench-exact.R): n = 1000 here.
n <- if (quick) 500L else 1000L
cloud <- cloud[seq_len(n), ]
r <- bench_alternate(list(function() depth_simplicial(query, cloud, exact = TRUE),
                          function() dd("depth.simplicial")(query, cloud, exact = TRUE)), reps)
add("simplicial 2-D exact", size_label(n, m, 2), r,
    c(max_diff(r[[1]]$value, r[[2]]$value), 0), "max |diff|, peer",
    "ddalpha exact",
    note = if (identical(as.numeric(r[[1]]$value), r[[2]]$value)) "identical" else
      "differ")

# Direction-based depths in five dimensions, varnex's defaults against the
# peer's random directions.
n <- if (quick) 500L else 1000L
m <- if (quick) 50L else 200L
cloud <- normal(n, 5)
query <- cloud[seq_len(m), ]
directions <- 10000L
r <- bench_alternate(list(
  function() depth_tukey(query, cloud, seed = 1),
  function() dd("depth.halfspace")(query, cloud, exact = FALSE, num.directions = directions)
), reps)
ref <- pmin(r[[1]]$value, r[[2]]$value, depth_tukey(query, cloud, seed = 2, directions = 20000))
add("Tukey 5-D", size_label(n, m, 5), r,
    c(mean(abs(r[[1]]$value - ref)), mean(abs(r[[2]]$value - ref))) * n,
    "mean error, 1/n", sprintf("ddalpha, %d directions", directions))
r <- bench_alternate(list(
  function() depth_projection(query, cloud, seed = 1),
  function() dd("depth.projection")(query, cloud, method = "random", num.directions = directions)
), reps)
ref <- pmin(r[[1]]$value, r[[2]]$value,
            depth_projection(query, cloud, seed = 2, directions = 50000))
add("projection 5-D", size_label(n, m, 5), r,
    c(mean(abs(r[[1]]$value - ref)), mean(abs(r[[2]]$value - ref))),
    "mean error", sprintf("ddalpha, %d directions", directions))

# Bagplot: the bag and the median.
n <- if (quick) 300L else 1000L
cloud <- normal(n, 2)
area <- function(p) {
  q <- p[c(2:nrow(p), 1L), , drop = FALSE]
  abs(sum(p[, 1L] * q[, 2L] - q[, 1L] * p[, 2L])) / 2
}
r <- bench_alternate(list(
  function() bagplot(cloud, plot = FALSE),
  function() suppressWarnings(aplpack::compute.bagplot(cloud[, 1], cloud[, 2]))
), reps)
exact <- varnex:::bagplot_parts(cloud, 3, exact = TRUE)
bag_error <- c(area(r[[1]]$value$bag), area(r[[2]]$value$hull.bag)) / area(exact$bag) - 1
median_error <- c(sqrt(sum((r[[1]]$value$median - exact$median)^2)),
                  sqrt(sum((r[[2]]$value$center - exact$median)^2))) / mean(apply(cloud, 2, sd))
add("bagplot", sprintf("n=%d d=2", n), r, abs(bag_error), "|bag area/exact - 1|",
    "aplpack",
    note = sprintf("median off %.1g / %.1g sd", median_error[1], median_error[2]))

# Classifier: test accuracy over random halves of iris.
halves <- if (quick) 2L else 5L
y <- iris$Species
x <- as.matrix(iris[, 1:4])
acc <- matrix(NA, halves, 2)
cpu <- c(0, 0)
for (h in seq_len(halves)) {
  set.seed(100 * h)
  train <- unlist(lapply(split(seq_along(y), y), function(i) sample(i, length(i) %/% 2)))
  test <- setdiff(seq_along(y), train)
  frame <- data.frame(x[train, ], class = y[train])
  r <- bench_alternate(list(
    function() predict(depth_classifier(x[train, ], y[train], method = "spatial"), x[test, ]),
    function() {
      fit <- suppressWarnings(dd("ddalpha.train")(data = frame, depth = "spatial", seed = h))
      unlist(dd("ddalpha.classify")(fit, as.data.frame(x[test, ])))
    }
  ), 1L)
  acc[h, ] <- vapply(r, function(run) mean(as.character(run$value) == as.character(y[test])), 0)
  cpu <- cpu + vapply(r, `[[`, 0, "cpu")
}
add("classifier (iris)", sprintf("%d halves, n=150 d=4", halves),
    list(list(cpu = cpu[1]), list(cpu = cpu[2])), colMeans(acc), "test accuracy",
    "ddalpha, spatial depth")

bench_print(rows, sprintf("varnex against its peers, one thread, CPU seconds (median of %d)%s",
                          reps, if (quick) ", quick" else ""))
