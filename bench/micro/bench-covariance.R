# Cost of the Mahalanobis depth's scatter (the product Z'Z and its Cholesky
# inverse) in two installed builds of varnex, e.g. one whose Eigen products
# ran on OpenMP threads and one where they stay on the calling thread. Two
# query rows per call, so the scatter is nearly all of the work. The builds
# run in alternating child processes; each reports, per case, the median
# elapsed and CPU (user + system) seconds of a call.
#
#   Rscript bench/micro/bench-covariance.R /path/to/lib-a /path/to/lib-b [rounds] [threads]
#
# threads: RCPP_PARALLEL_NUM_THREADS for the children (default: unset, all
# cores). Figures depend on the load of the machine.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "..", "common.R"))
args <- commandArgs(trailingOnly = TRUE)

if (length(args) >= 1 && args[1] == "child") {
  suppressMessages(library(varnex, lib.loc = args[2]))
  sizes <- list(c(1000, 10), c(10000, 10), c(10000, 50), c(20000, 200), c(1e5, 20))
  set.seed(1)
  for (s in sizes) {
    cloud <- matrix(rnorm(s[1] * s[2]), ncol = s[2])
    q <- cloud[1:2, ]
    f <- function() .Call("_varnex_mahalanobis_depth_cpp", q, cloud, NULL, NULL, PACKAGE = "varnex")
    f()
    reps <- max(3L, as.integer(2e6 / (s[1] * s[2])))
    run <- bench_time(function() for (k in seq_len(reps)) f(), reps = 5L)
    cat(sprintf("n=%g,d=%g", s[1], s[2]), run$elapsed / reps, run$cpu / reps, "\n")
  }
  quit(save = "no")
}

opt <- bench_args(list(lib_a = "", lib_b = "", rounds = 3L, threads = ""))
libs <- c(opt$lib_a, opt$lib_b)
rounds <- opt$rounds
env <- if (nzchar(opt$threads)) paste0("RCPP_PARALLEL_NUM_THREADS=", opt$threads) else character()
script <- bench_script()
res <- list()
for (r in seq_len(rounds)) {
  for (i in 1:2) {
    out <- system2(file.path(R.home("bin"), "Rscript"), c(script, "child", libs[i]),
                   stdout = TRUE, env = env)
    for (line in out) {
      f <- strsplit(trimws(line), " ")[[1]]
      res[[length(res) + 1]] <- data.frame(build = i, case = f[1],
                                           elapsed = as.numeric(f[2]), cpu = as.numeric(f[3]))
    }
  }
}
res <- bench_bind(res)
el <- tapply(res$elapsed, list(res$case, res$build), median) * 1e3
cpu <- tapply(res$cpu, list(res$case, res$build), median) * 1e3
tab <- cbind(a_elapsed_ms = el[, 1], b_elapsed_ms = el[, 2], a_cpu_ms = cpu[, 1],
             b_cpu_ms = cpu[, 2], elapsed_ratio_b_a = el[, 2] / el[, 1])
print(round(tab, 3))
