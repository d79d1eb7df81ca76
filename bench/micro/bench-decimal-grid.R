# Cost of looking for a decimal grid before the exact two-dimensional
# depths, and of deciding ties exactly when there is one.
#
#   Rscript bench/micro/bench-decimal-grid.R [reps]
#
# For continuous data (no grid) it prints the processor seconds of
# depth_tukey() and of the grid search alone (decimal_grid() on the same
# data), and checks that the depths equal those of the sweep on the binary
# values. For data to two decimals it prints depth_tukey() against the
# sweep on the binary values (which misjudges ties there) and how many
# depths differ. Times are medians of reps runs, processor seconds (user +
# system).

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "..", "common.R"))
suppressPackageStartupMessages(library(varnex))
options(varnex.progress = FALSE)
ns <- asNamespace("varnex")
reps <- bench_args(list(reps = 3L))$reps

cpu <- function(f) bench_time(f, reps)$cpu

rows <- list()
for (size in list(c(n = 1000, m = 200), c(n = 5000, m = 1000))) {
  n <- size[["n"]]
  m <- size[["m"]]
  set.seed(1)
  data <- matrix(rnorm(2 * n), ncol = 2)
  x <- matrix(rnorm(2 * m, sd = 1.2), ncol = 2)
  on_grid <- round(data * 30) / 100
  x_grid <- round(x * 30) / 100
  binary <- function(q, d) ns$in_pair_blocks(q, nrow(d), function(b) ns$tukey_exact_2d(b, d))
  rows[[length(rows) + 1L]] <- data.frame(
    n = n, m = m, data = "continuous",
    depth_tukey = cpu(function() depth_tukey(x, data)),
    grid_search = cpu(function() ns$decimal_grid(data, x)),
    binary_sweep = cpu(function() binary(x, data)),
    differ = sum(unname(depth_tukey(x, data)) != binary(x, data))
  )
  rows[[length(rows) + 1L]] <- data.frame(
    n = n, m = m, data = "2 decimals",
    depth_tukey = cpu(function() depth_tukey(x_grid, on_grid)),
    grid_search = cpu(function() ns$decimal_grid(on_grid, x_grid)),
    binary_sweep = cpu(function() binary(x_grid, on_grid)),
    differ = sum(unname(depth_tukey(x_grid, on_grid)) != binary(x_grid, on_grid))
  )
}
bench_print(rows)
