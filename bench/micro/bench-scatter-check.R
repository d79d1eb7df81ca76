# The Mahalanobis depth's test of a singular scatter: (1) its cost against
# the whole call, CPU time, alternating in one process, medians; (2) where it
# refuses, against base R's solve() and the depth from QR leverages, on
# columns that approach collinearity.
# Run: R_LIBS=... Rscript bench/micro/bench-scatter-check.R
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "..", "common.R"))
library(varnex)
set.seed(1)
reps <- 7
rows <- list()
for (s in list(c(n = 1e5, d = 5), c(n = 1e6, d = 5), c(n = 1e6, d = 20))) {
  data <- matrix(rnorm(s[["n"]] * s[["d"]]), ncol = s[["d"]])
  x <- data[1:1000, ]
  r <- bench_alternate(list(check = function() varnex:::check_location_scatter(NULL, NULL, data),
                            call = function() depth_mahalanobis(x, data)), reps)
  rows[[length(rows) + 1L]] <- data.frame(
    n = s[["n"]], d = s[["d"]], check_ms = 1000 * r$check$cpu,
    call_ms = 1000 * r$call$cpu, share = r$check$cpu / r$call$cpu)
}
bench_print(rows)

# Third column a + b + eps * noise: the depth of the first row.
n <- 50
a <- rnorm(n)
b <- rnorm(n)
noise <- rnorm(n)
accuracy <- lapply(10^-(2:10), function(eps) {
  data <- cbind(a, b, a + b + eps * noise)
  centred <- scale(data, scale = FALSE)
  leverage <- sum(qr.Q(qr(centred))[1, ]^2) * (n - 1)
  r <- cov2cor(cov(data))
  base <- tryCatch(1 / (1 + mahalanobis(data[1, ], colMeans(data), cov(data))),
                   error = function(e) NA)
  ours <- tryCatch(depth_mahalanobis(data[1, ], data), varnex_error_singular = function(e) NA)
  data.frame(eps = eps, rcond_correlation = rcond(r), qr_leverage = 1 / (1 + leverage),
             base_solve = base, varnex = unname(ours))
})
print(do.call(rbind, accuracy), row.names = FALSE, digits = 6)
