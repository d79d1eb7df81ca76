# Cost of the input checks of the depth functions (column matching, finite
# checks, the scale decision, points at infinity, clamping) against the
# conversion alone, on large data, alternating in one process; medians.
# Run: R_LIBS=... Rscript bench/micro/bench-inputs.R
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "..", "common.R"))
library(varnex)
set.seed(1)
sizes <- list(c(n = 1e5, d = 5), c(n = 1e6, d = 5), c(n = 1e6, d = 20))
# The conversion and the missing-value check alone, as before the checks.
convert_only <- function(x, data) {
  data <- varnex:::as_numeric_matrix(data, "data")
  x <- varnex:::as_numeric_matrix(x, "x")
  anyNA(data)
  list(x = x, data = data, complete = !rowSums(is.na(x)))
}
reps <- 15
rows <- list()
for (s in sizes) {
  data <- matrix(rnorm(s[["n"]] * s[["d"]]), ncol = s[["d"]])
  x <- data[seq_len(min(1000, s[["n"]])), ]
  r <- bench_alternate(list(old = function() convert_only(x, data),
                            new = function() varnex:::prepare_points(x, data)), reps)
  whole <- bench_time(function() depth_mahalanobis(x, data))$elapsed
  rows[[length(rows) + 1L]] <- data.frame(
    n = s[["n"]], d = s[["d"]], convert_ms = 1000 * r$old$elapsed,
    prepare_ms = 1000 * r$new$elapsed, mahalanobis_call_ms = 1000 * whole)
}
bench_print(rows)
