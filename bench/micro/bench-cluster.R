# Runs on the workers of a future plan, in one R process.
#
#   Rscript bench/micro/bench-cluster.R [workers] [n]
#
# Defaults: 2 PSOCK workers, a cloud of n = 200000 observations in 5
# dimensions (8 MB).
# 1. Cost estimate: the single-thread seconds per row that the package
#    estimates (and uses to keep short calls in the session) against the
#    measured processor seconds per row, for each Monte Carlo depth and the
#    spatial depth at a few sizes.
# 2. Round trip: elapsed seconds per block of negligible work on warm
#    workers (40 blocks of one row).
# 3. Data travel: bytes of the block function (with the cloud) and how many
#    futures carried it in a call of 40 blocks, with the elapsed time of the
#    call; every block carrying it, as the waves did, would send blocks x
#    bytes. The same blocks timed in the session too (on a machine whose
#    cores are busy with other work, the workers cannot beat it).
# 4. A slow block: 12 blocks, one of which sleeps 3 s and the others 0.25 s,
#    in flight and, for comparison, in synchronous waves of one block per
#    worker (as varnex 0.2.0 sent them): there the slow block holds its wave;
#    collected as they finish, the other workers take the rest meanwhile.

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "..", "common.R"))
suppressPackageStartupMessages({
  library(varnex)
  library(future)
})
opt <- bench_args(list(workers = 2L, n = 200000L))
workers <- opt$workers
n <- opt$n
options(varnex.progress = FALSE)

cpu_seconds <- function(expr) bench_once(expr)$cpu
elapsed <- function(expr) bench_once(expr)$elapsed
row <- function(what, value) cat(sprintf("%-58s %s\n", what, value))

cat("1. Cost estimate (one thread): estimated vs measured seconds per row\n")
options(varnex.threads = 1)
set.seed(1)
for (nd in list(c(500, 3), c(2000, 5), c(500, 20))) {
  data <- matrix(rnorm(nd[1] * nd[2]), ncol = nd[2])
  x <- data[1:20, ]
  cases <- list(
    tukey = list(varnex:::tukey_depth_cpp, list(1e-3, 64L, 48L, 4L),
                 function() depth_tukey(x, data, seed = 1, exact = FALSE)),
    projection = list(varnex:::projection_depth_cpp, list(1e-3, 64L, 48L, 4L),
                      function() depth_projection(x, data, seed = 1)),
    simplicial = list(varnex:::simplicial_depth_cpp, list(0.03, 64L, 8L, 156L),
                      function() depth_simplicial(x, data, seed = 1, exact = FALSE))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    estimate <- varnex:::monte_carlo_row_seconds(case[[1]], dim(data), case[[2]])
    measured <- cpu_seconds(case[[3]]()) / nrow(x)
    row(sprintf("  %-10s n = %5d, d = %2d", name, nd[1], nd[2]),
        sprintf("%.1e vs %.1e", estimate, measured))
  }
  estimate <- varnex:::spatial_row_seconds(dim(data))
  measured <- cpu_seconds(depth_spatial(data[rep(1:20, 10), ], data)) / 200
  row(sprintf("  %-10s n = %5d, d = %2d", "spatial", nd[1], nd[2]),
      sprintf("%.1e vs %.1e", estimate, measured))
}
options(varnex.threads = NULL)

plan(cluster, workers = workers)
options(varnex.future = TRUE)
invisible(value(lapply(seq_len(workers), function(i) future(requireNamespace("varnex")))))

cat("2. Round trip per block (warm workers)\n")
quick <- function(rows, first_row) rep(0, nrow(rows))
invisible(varnex:::run_blocks(matrix(0, 4, 2), quick))
options(varnex.block_size = 1)
t <- elapsed(varnex:::run_blocks(matrix(0, 40, 2), quick))
row("  seconds per block", sprintf("%.3f", t / 40))

cat("3. Data travel\n")
cloud <- matrix(rnorm(n * 5), ncol = 5)
compute <- varnex:::exact_block(varnex:::spatial_depth_cpp, cloud)
carried <- new.env()
carried$n <- 0L
tracer <- bquote(if (carry) assign("n", get("n", .(carried)) + 1L, .(carried)))
suppressMessages(trace("launch_block", where = asNamespace("varnex"), print = FALSE,
                       tracer = tracer))
t <- elapsed(varnex:::run_blocks(cloud[1:40, ], compute))
suppressMessages(untrace("launch_block", where = asNamespace("varnex")))
bytes <- length(serialize(compute, NULL))
row("  bytes of the block function", format(bytes, big.mark = ","))
row("  futures that carried it, of 40", carried$n)
row("  bytes sent with block functions (waves: 40 x bytes)",
    sprintf("%s (%s)", format(carried$n * bytes, big.mark = ","),
            format(40 * bytes, big.mark = ",")))
row("  elapsed seconds of the call", sprintf("%.2f", t))
t_here <- elapsed(withr::with_options(list(varnex.future = FALSE),
                                      varnex:::run_blocks(cloud[1:40, ], compute)))
row("  elapsed seconds of the same blocks in the session", sprintf("%.2f", t_here))

cat("4. One slow block among twelve, on", workers, "workers\n")
pause <- function(first_row) if (first_row == 0) 3 else 0.25
slow <- local({
  pause <- pause
  function(rows, first_row) {
    Sys.sleep(pause(first_row))
    rep(0, nrow(rows))
  }
})
t_flight <- elapsed(varnex:::run_blocks(matrix(0, 12, 2), slow))
# The same blocks in synchronous waves of one block per worker.
t_waves <- elapsed(for (wave in split(0:11, ceiling(seq_len(12) / workers))) {
  fs <- lapply(wave, function(i) {
    future({
      Sys.sleep(p)
      0
    }, globals = list(p = pause(i)))
  })
  value(fs)
})
row("  elapsed seconds, blocks in flight", sprintf("%.2f", t_flight))
row("  elapsed seconds, in waves", sprintf("%.2f", t_waves))
plan(sequential)
