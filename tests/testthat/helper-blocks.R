# Fixtures of the runs in blocks: sixteen query rows (two with a missing
# coordinate) against 80 observations in three columns.
blocks_data <- withr::with_seed(61, {
  data <- matrix(rnorm(80 * 3), ncol = 3)
  x <- rbind(data[1:14, ], c(5, 5, 5), c(0, 0, 0))
  x[c(4, 9), 2] <- NA
  rownames(x) <- sprintf("r%02d", seq_len(nrow(x)))
  list(x = x, data = data)
})

# Settings of the sampled depths: tol, batch_size, min_batches, and patience
# (Tukey, projection) or max_batches (simplicial).
blocks_cases <- list(
  tukey = list(1e-3, 64L, 16L, 4L),
  projection = list(1e-3, 64L, 16L, 4L),
  simplicial = list(0.05, 32L, 2L, 8L)
)

# The depth through depth(), which evaluates the rows in blocks.
blocks_call <- function(method, seed) {
  p <- blocks_cases[[method]]
  names(p) <- if (method == "simplicial") {
    c("tol", "batch_size", "min_batches", "max_batches")
  } else {
    c("tol", "batch_size", "min_batches", "patience")
  }
  # The per-point routines, which three columns would otherwise refine.
  if (method != "simplicial") p$search <- "random"
  if (method == "tukey") {
    # the estimate: at this size the exact depth is the default
    p$exact <- FALSE
  }
  do.call(depth, c(list(blocks_data$x, blocks_data$data, method = method, seed = seed), p))
}

# The same depth from one native call over all rows with the same seed (NA
# rows blanked afterwards, since blocks skip them).
blocks_one_call <- function(method, seed) {
  # native_sampled() is in helper-native.R.
  out <- do.call(native_sampled(method), # nolint: object_usage_linter.
                 c(list(blocks_data$x, blocks_data$data), blocks_cases[[method]],
                   list(varnex:::resolve_seed(seed))))
  out[!complete.cases(blocks_data$x)] <- NA
  setNames(out, rownames(blocks_data$x))
}
