# Cost of the parallel loop's bookkeeping on the hot path: batches of 64
# single-index chunks on data so small that the loop, not the depth, is most
# of the work. Compares two installed builds of varnex (e.g. before and after
# a change of the worker contract), in alternating child processes, and
# reports the median time per call of each.
#
#   Rscript bench/micro/bench-native-loop.R /path/to/lib-before /path/to/lib-after [rounds]
#
# Each child times every case 15 times; the table gives, per build, the
# median over all rounds. Figures depend on the load of the machine.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "..", "common.R"))
args <- commandArgs(trailingOnly = TRUE)

if (length(args) >= 1 && args[1] == "child") {
  suppressMessages(library(varnex, lib.loc = args[2]))
  set.seed(1)
  cloud <- matrix(rnorm(40), ncol = 2)
  q <- cloud[1:2, ] * 0.5
  cases <- list(
    simplicial = function() {
      .Call("_varnex_simplicial_depth_cpp", q, cloud, 1e-9, 64L, 20L, 20L, 1L, PACKAGE = "varnex")
    },
    tukey = function() {
      .Call("_varnex_tukey_depth_cpp", q, cloud, 0.5, 64L, 20L, 1L, 1L, PACKAGE = "varnex")
    },
    projection = function() {
      .Call("_varnex_projection_depth_cpp", q, cloud, 0.5, 64L, 20L, 1L, 1L, PACKAGE = "varnex")
    },
    spatial = function() .Call("_varnex_spatial_depth_cpp", cloud, cloud, PACKAGE = "varnex"),
    mahalanobis = function() {
      .Call("_varnex_mahalanobis_depth_cpp", cloud[rep(1:20, 500), ], cloud, NULL, NULL,
            PACKAGE = "varnex")
    }
  )
  for (f in cases) f()  # warm up arenas and caches
  for (nm in names(cases)) {
    run <- bench_time(function() for (k in 1:20) cases[[nm]](), reps = 15L)
    cat(nm, run$elapsed / 20, "\n")
  }
  quit(save = "no")
}

opt <- bench_args(list(before = "", after = "", rounds = 5L))
libs <- c(opt$before, opt$after)
rounds <- opt$rounds
script <- bench_script()
res <- list()
for (r in seq_len(rounds)) {
  for (i in 1:2) {
    out <- system2(file.path(R.home("bin"), "Rscript"), c(script, "child", libs[i]), stdout = TRUE)
    for (line in out) {
      f <- strsplit(trimws(line), " ")[[1]]
      res[[length(res) + 1]] <- data.frame(build = i, case = f[1], seconds = as.numeric(f[2]))
    }
  }
}
res <- bench_bind(res)
tab <- tapply(res$seconds, list(res$case, res$build), median) * 1e6
colnames(tab) <- c("before_us", "after_us")
print(round(cbind(tab, ratio = tab[, 2] / tab[, 1]), 3))
