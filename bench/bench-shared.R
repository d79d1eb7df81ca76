# Depth of every observation with shared directions against ddalpha at the
# same number of directions (comparison only: ddalpha is not a dependency),
# in one R process.
#
#   Rscript bench/bench-shared.R [n] [d] [D] [peer_rows] [check_rows] [ref_D]
#
# Defaults: n = 20000 observations in d = 5 dimensions, D = 1000 directions.
# - Projection depth of all n observations: depth_projection(directions = D)
#   against ddalpha::depth.projection(method = "random", num.directions = D),
#   both timed on the full sample (median of 3 alternating runs).
# - Tukey depth of all n observations: depth_tukey(directions = D) on the
#   full sample; ddalpha's approximate Tukey depth does not share work across
#   points (cost proportional to the number of query points), so it is timed
#   on the first peer_rows = 500 observations against the full data and
#   extrapolated linearly to n, as printed.
# - Accuracy: mean absolute error of each estimate on check_rows = 200
#   observations against a reference with ref_D = 10000 shared directions,
#   and, to show that sharing costs no accuracy, of the per-point routine
#   with exactly D directions (10 batches of D / 10, tol close to 1 so that
#   the tenth batch ends it) on the same rows.

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "common.R"))
suppressPackageStartupMessages(library(varnex))
if (!requireNamespace("ddalpha", quietly = TRUE)) stop("ddalpha is needed for this comparison")
peer_projection <- getExportedValue("ddalpha", "depth.projection")
peer_halfspace <- getExportedValue("ddalpha", "depth.halfspace")

opt <- bench_args(list(n = 20000L, d = 5L, D = 1000L, peer_rows = 500L, check_rows = 200L,
                       ref_D = 10000L))
n <- opt$n
d <- opt$d
n_dir <- opt$D
peer_rows <- opt$peer_rows
check_rows <- opt$check_rows
ref_dir <- opt$ref_D
options(varnex.progress = FALSE)

set.seed(1)
cloud <- matrix(rnorm(n * d), n, d)
check <- sort(sample(n, check_rows))

# Processor seconds (user + system): both sides run on one thread here, and
# on a shared machine the elapsed time mostly measures the wait for a core.
cpu_seconds <- function(expr) bench_once(expr)$cpu

# Projection: alternate ours and the peer's, three runs each.
t_ours <- t_peer <- numeric(3)
for (i in 1:3) {
  t_ours[i] <- cpu_seconds(proj <- depth_projection(cloud, directions = n_dir, seed = 1))
  t_peer[i] <- cpu_seconds(proj_peer <- peer_projection(cloud, cloud, method = "random",
                                                   num.directions = n_dir))
}

# Tukey: ours on all rows, the peer's on the first peer_rows.
t_tukey <- numeric(3)
t_tukey_peer <- numeric(3)
for (i in 1:3) {
  t_tukey[i] <- cpu_seconds(tuk <- depth_tukey(cloud, directions = n_dir, seed = 1))
  if (i == 1) {
    t_tukey_peer[i] <- cpu_seconds(tuk_peer <- peer_halfspace(cloud[seq_len(peer_rows), ], cloud,
                                                          exact = FALSE,
                                                          num.directions = n_dir))
  }
}
t_tukey_peer <- t_tukey_peer[1] * n / peer_rows

# Accuracy on the check rows.
ref_proj <- depth_projection(cloud[check, ], cloud, directions = ref_dir, seed = 99)
ref_tuk <- depth_tukey(cloud[check, ], cloud, directions = ref_dir, seed = 99)
pp_proj <- depth_projection(cloud[check, ], cloud, tol = 0.999999, batch_size = n_dir %/% 10,
                            min_batches = 10, patience = 1, seed = 5)
pp_tuk <- depth_tukey(cloud[check, ], cloud, exact = FALSE, tol = 0.999999,
                      batch_size = n_dir %/% 10, min_batches = 10, patience = 1, seed = 5)
peer_in_check <- check[check <= peer_rows]

mae <- function(a, b) mean(abs(a - b))
cat(sprintf("n = %d, d = %d, D = %d directions; reference: %d shared directions on %d rows\n\n",
            n, d, n_dir, ref_dir, check_rows))
out <- data.frame(
  notion = c("projection", "tukey"),
  varnex_s = c(median(t_ours), median(t_tukey)),
  ddalpha_s = c(median(t_peer), t_tukey_peer),
  ddalpha_note = c("measured, all rows",
                   sprintf("%d rows measured, x %g", peer_rows, n / peer_rows)),
  mae_shared = c(mae(proj[check], ref_proj), mae(tuk[check], ref_tuk)),
  mae_per_point = c(mae(pp_proj, ref_proj), mae(pp_tuk, ref_tuk)),
  mae_ddalpha = c(mae(proj_peer[check], ref_proj),
                  if (length(peer_in_check) > 0) {
                    mae(tuk_peer[match(peer_in_check, seq_len(peer_rows))],
                        ref_tuk[match(peer_in_check, check)])
                  } else {
                    NA
                  })
)
bench_print(out)
cat(sprintf("\nTukey MAE in observations: shared %.2f, per point %.2f\n",
            out$mae_shared[2] * n, out$mae_per_point[2] * n))
