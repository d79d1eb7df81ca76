# Per-direction cost of the inner loop of Tukey and projection depth, in C++
# on the package's own sources (one core unless RCPP_PARALLEL_NUM_THREADS
# says otherwise), compiled from the sources of this checkout:
#   RCPP_PARALLEL_NUM_THREADS=1 Rscript bench/micro/bench-inner-loop.R
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "..", "common.R"))
src <- normalizePath(file.path(bench_dir(), "..", "src"))
code <- paste(readLines(file.path(bench_dir(), "micro", "cpp", "inner_loop.cpp")),
              collapse = "\n")
code <- gsub("@VARNEX_SRC@", src, code, fixed = TRUE)
Rcpp::sourceCpp(code = code)
# Selections and projections equal the full sort and the first versions.
stopifnot(check_medians(3000L) == 0L)
for (d in c(2L, 3L, 5L)) {
  cat(sprintf("\nn = 1000, d = %d: ns per unit (median of 5 runs)\n", d))
  runs <- replicate(5, time_pieces(1000L, d, 20000L))
  print(round(apply(runs, 1, median), 1))
}
# Seeding the chunk streams and drawing one direction from each, thread CPU
# time: each stream seeded alone, or a batch's streams prepared together.
cat("\nchunk stream and direction, thread CPU ns per direction (median of 5 runs)\n")
print(round(sapply(c(`d = 2` = 2L, `d = 5` = 5L), function(d) {
  apply(replicate(5, time_streams(d, 2000L)), 1, median)
}), 1))
