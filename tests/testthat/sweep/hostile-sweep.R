# Calls every registered routine with hostile values in every argument, one
# argument at a time, the others valid. Run in a child process by
# test-robustness.R: the process must survive every call (an R error is a
# fine answer), and no argument may come back changed. Prints
# "modified <case>" for an argument changed by a call and "cases <n>" at
# the end.
suppressMessages(library(varnex))
options(warn = -1)

cloud <- matrix(c(0.3, -1.2, 2.1, 0.8, -0.4, 1.5, -2.2, 0.1, 0.9, -0.7, 1.1, 0.2,
                  1.1, 0.2, -0.9, 1.7, 0.4, -1.6, 0.6, 2.3, -0.3, -1.1, 0.5, -0.2), ncol = 2)
query <- cloud[1:3, ] + 0.1
big <- .Machine$integer.max

hostile <- list(
  null = NULL, na = NA, na_int = NA_integer_, na_real = NA_real_, na_chr = NA_character_,
  nan = NaN, inf = Inf, minus_inf = -Inf, zero = 0L, minus_one = -1L,
  int_max = big, int_min = -big, huge_double = 1e300, tiny = 5e-324,
  chr = "a", chr_vec = c("1", "2"), list = list(1, 2), data_frame = data.frame(a = 1:3, b = 4:6),
  factor = factor(c("a", "b")), complex = 1 + 2i, raw = as.raw(1:3), fun = function() 1,
  env = new.env(), empty_vec = numeric(0), long_vec = as.numeric(1:5),
  empty_matrix = matrix(numeric(0), 0, 2), zero_col = matrix(numeric(0), 5, 0),
  one_row = matrix(1, 1, 2), nan_matrix = matrix(NaN, 6, 2), na_matrix = matrix(NA, 6, 2),
  inf_matrix = matrix(Inf, 6, 2), mixed_inf = rbind(cloud, c(Inf, -Inf)),
  huge_matrix = cloud * 1e300, int_matrix = matrix(1:12, 6, 2),
  lgl_matrix = matrix(c(TRUE, FALSE), 6, 2), chr_matrix = matrix("a", 6, 2),
  cplx_matrix = matrix(1i, 6, 2), wide = matrix(1, 6, 3), array3 = array(1, c(3, 2, 2)),
  named = structure(cloud, dimnames = list(NULL, c("a", "b")), class = "foo"),
  # data as users bring them: ranges beyond the largest double, time series,
  # integer64 bits, enormous names, nearly collinear columns
  huge_span = cbind(c(-1e308, 1e308, 0, 5e307, -3e307, 1e307), (1:6) * 1e307),
  mts = ts(cloud), int64_bits = structure(c(3, -1, 4, 1, -5, 9, 2, 7, -1, 8, 2, -8) * 5e-324,
                                      dim = c(6L, 2L), class = "integer64"),
  long_names = structure(cloud, dimnames = list(NULL, c(strrep("a", 20000), "b"))),
  collinear = cbind(cloud[, 1], cloud[, 1] * (1 + 1e-15))
)

routines <- list(
  tukey = list(name = "_varnex_tukey_depth_cpp",
               args = list(x = query, data = cloud, tol = 0.3, batch_size = 8L, min_batches = 2L,
                           patience = 1L, seed = 1L)),
  projection = list(name = "_varnex_projection_depth_cpp",
                    args = list(x = query, data = cloud, tol = 0.3, batch_size = 8L,
                                min_batches = 2L, patience = 1L, seed = 1L)),
  simplicial = list(name = "_varnex_simplicial_depth_cpp",
                    args = list(x = query, data = cloud, tol = 0.3, batch_size = 8L,
                                min_batches = 2L, max_batches = 4L, seed = 1L)),
  spatial = list(name = "_varnex_spatial_depth_cpp", args = list(x = query, data = cloud)),
  mahalanobis = list(name = "_varnex_mahalanobis_depth_cpp",
                     args = list(x = query, data = cloud, mu = NULL, sigma = NULL)),
  outlyingness = list(name = "_varnex_depth_outlyingness", args = list(depth = c(0.5, 0.25)))
)

# Combinations that are valid requests for very long runs (hours): a batch of
# 2^31 draws, or 2^31 batches. They are memory-bounded and, between batches,
# interruptible; test-robustness.R runs such calls in a child it interrupts.
too_long <- function(routine, arg, value_name) {
  routine %in% c("tukey", "projection", "simplicial") && value_name == "int_max" &&
    (arg %in% c("batch_size", "min_batches") ||
       (routine == "simplicial" && arg == "max_batches"))
}

cases <- 0L
for (routine in names(routines)) {
  spec <- routines[[routine]]
  for (arg in names(spec$args)) {
    for (value_name in names(hostile)) {
      if (too_long(routine, arg, value_name)) next
      args <- spec$args
      args[arg] <- list(hostile[[value_name]])
      before <- serialize(args, NULL)
      res <- tryCatch(do.call(.Call, c(list(spec$name), unname(args), PACKAGE = "varnex")),
                      error = function(e) e)
      if (!identical(serialize(args, NULL), before))
        cat("modified", routine, arg, value_name, "\n")
      if (!inherits(res, "error") && !is.numeric(res))
        cat("modified", routine, arg, value_name, "(not a numeric result)\n")
      cases <- cases + 1L
    }
  }
}
# x and data hostile together: zero columns, no rows, non-finite clouds.
for (pair in list(list(matrix(0, 2, 0), matrix(0, 6, 0)), list(matrix(0, 0, 0), matrix(0, 0, 0)),
                  list(matrix(NaN, 2, 2), matrix(NaN, 6, 2)),
                  list(matrix(Inf, 2, 2), matrix(Inf, 6, 2)),
                  list(matrix(0, 2, 2), matrix(0, 6, 2)))) {
  for (routine in names(routines)[1:5]) {
    args <- routines[[routine]]$args
    args[c("x", "data")] <- pair
    before <- serialize(args, NULL)
    res <- tryCatch(do.call(.Call, c(list(routines[[routine]]$name), unname(args),
                                     PACKAGE = "varnex")), error = function(e) e)
    if (!identical(serialize(args, NULL), before)) cat("modified", routine, "x and data\n")
    cases <- cases + 1L
  }
}
# Hostile settings of the parallel loop itself.
for (vars in list(c(RCPP_PARALLEL_GRAIN_SIZE = "0"), c(RCPP_PARALLEL_GRAIN_SIZE = "-7"),
                  c(RCPP_PARALLEL_GRAIN_SIZE = "99999999999"),
                  c(RCPP_PARALLEL_NUM_THREADS = "-2"), c(RCPP_PARALLEL_NUM_THREADS = "0"),
                  c(RCPP_PARALLEL_NUM_THREADS = "1e9"),
                  c(RCPP_PARALLEL_BACKEND = "tinythread", RCPP_PARALLEL_GRAIN_SIZE = "0"),
                  c(RCPP_PARALLEL_BACKEND = "tinythread", RCPP_PARALLEL_NUM_THREADS = "100000"))) {
  do.call(Sys.setenv, as.list(vars))
  for (spec in routines[c("tukey", "projection", "simplicial", "spatial")]) {
    res <- tryCatch(do.call(.Call, c(list(spec$name), unname(spec$args), PACKAGE = "varnex")),
                    error = function(e) e)
    cases <- cases + 1L
  }
  Sys.unsetenv(names(vars))
}
cat(sprintf("cases %d\n", cases))
