# Every exported function, every argument, hostile values: the outcome is a
# classed error of the package, a documented error of a native routine, or a
# result that keeps the functions' promises (one depth in [0, 1] or NA per
# query row). Nothing crashes or hangs, and no argument object is changed.

hostile_values <- list(
  null = NULL, na = NA, na_integer = NA_integer_, na_real = NA_real_,
  na_character = NA_character_, nan = NaN, inf = Inf, minus_inf = -Inf,
  max_int = .Machine$integer.max, min_int = -.Machine$integer.max, huge = 1e300,
  minus_one = -1, zero = 0, text = "a", list = list(1, 2), frame = data.frame(a = 1:3),
  factor = factor(c("a", "b")), complex = 1i, raw = as.raw(1), fun = mean,
  env = globalenv(), empty_vector = numeric(0),
  empty_rows = matrix(numeric(0), 0, 2), zero_columns = matrix(numeric(0), 6, 0),
  nan_filled = matrix(NaN, 6, 2), inf_filled = matrix(c(Inf, -Inf), 6, 2),
  huge_filled = matrix(c(1e300, -1e300, 1e300), 6, 2),
  logical_matrix = matrix(TRUE, 6, 2)
)

# Unusual data, swept through the arguments that take data only.
data_values <- list(
  # a range beyond the largest double, data beyond 2^700
  huge_span = cbind(c(-1e308, 1e308, 0, 5e307, -3e307, 1e307), (1:6) * 1e307),
  scale_2_750 = cbind(c(0.3, -1.2, 2.1, 0.8, -0.4, 1.5), c(1.1, 0.2, -0.9, 1.7, 0.4, -1.6)) *
    2^750,
  one_row = matrix(c(0.5, 0.25), 1, 2), three_columns = matrix(c(0.3, -1.2, 2.1), 6, 3),
  nearly_collinear = cbind(1:6, 1:6 + c(1, -1, 0, 0, 1, -1) * 1e-12),
  time_series = ts(cbind(c(0.3, -1.2, 2.1, 0.8, -0.4, 1.5), c(1.1, 0.2, -0.9, 1.7, 0.4, -1.6))),
  long_names = matrix(c(0.3, -1.2, 2.1, 0.8, -0.4, 1.5), 6, 2,
                      dimnames = list(NULL, c(strrep("a", 20000), "b"))),
  complex_matrix = matrix(1i, 6, 2), zero_column_frame = data.frame(row.names = 1:6)
)
if (requireNamespace("bit64", quietly = TRUE)) {
  data_values$integer64 <- data.frame(a = bit64::as.integer64(c(3, -1, 4, 1, -5, 9)),
                                         b = c(2, 7, -1, 8, 2, -8))
  data_values$integer64_beyond_2_53 <- data.frame(
    a = bit64::as.integer64(c("9007199254740993", "1", "2", "3", "4", "5")), b = 1:6)
}

hostile_data <- local({
  set.seed(3)
  matrix(rnorm(40), ncol = 2)
})

# The calls swept, with quick settings, and the arguments varied.
hostile_calls <- list(
  depth_tukey = list(args = list(x = hostile_data[1:3, ], data = hostile_data, tol = 0.01,
                                 batch_size = 16L, min_batches = 2L, patience = 2L, seed = 1)),
  depth_projection = list(args = list(x = hostile_data[1:3, ], data = hostile_data,
                                      tol = 0.01, batch_size = 16L, min_batches = 2L,
                                      patience = 2L, seed = 1)),
  depth_simplicial = list(args = list(x = hostile_data[1:3, ], data = hostile_data,
                                      tol = 0.1, batch_size = 16L, min_batches = 2L,
                                      max_batches = 4L, seed = 1)),
  depth_spatial = list(args = list(x = hostile_data[1:3, ], data = hostile_data)),
  depth_mahalanobis = list(args = list(x = hostile_data[1:3, ], data = hostile_data,
                                       mu = c(0, 0), sigma = diag(2))),
  depth = list(args = list(x = hostile_data[1:3, ], data = hostile_data,
                           method = "spatial")),
  outlyingness = list(args = list(depth = c(0.5, 0.25))),
  depth_contour = list(args = list(data = hostile_data, method = "mahalanobis", grid = 5,
                                   nlevels = 3, col = "grey", points = TRUE, pch = 20,
                                   cex = 0.5, xlab = "a", ylab = "b", main = "c")),
  dd_plot = list(args = list(x = hostile_data[1:10, ], y = hostile_data[11:20, ],
                             method = "mahalanobis", col = c("red", "blue"), pch = c(1, 2),
                             xlab = "a", ylab = "b", main = "c")),
  depth_median = list(args = list(data = hostile_data, method = "spatial")),
  depth_outliers = list(args = list(x = hostile_data[1:3, ], data = hostile_data,
                                    method = "mahalanobis", level = 0.975, cutoff = NULL)),
  depth_classifier = list(args = list(x = hostile_data, labels = rep(c("a", "b"), 10),
                                      method = "spatial", tie_break = "mahalanobis")),
  bagplot = list(args = list(data = hostile_data, factor = 3, plot = FALSE))
)

# Errors the functions may raise: the package's own only. What the native
# routines would reject is checked before they run.
allowed_error <- function(e) {
  inherits(e, "varnex_error")
}

# The promise kept by a result of each function.
result_ok <- function(fun, args, value) {
  switch(fun,
    outlyingness = is.double(value) && length(value) == length(args$depth),
    depth_median = , depth_outliers = , depth_classifier = , bagplot = TRUE,
    depth_contour = is.list(value) && all(value$z >= 0 & value$z <= 1, na.rm = TRUE),
    dd_plot = is.data.frame(value) &&
      all(c(value$depth_x, value$depth_y) >= 0 & c(value$depth_x, value$depth_y) <= 1,
          na.rm = TRUE),
    {
      rows <- if (is.null(dim(args$x)) && NCOL(args$data) > 1) 1L else NROW(args$x)
      # NA only for query rows with missing values.
      is.double(value) && length(value) == rows &&
        all((anyNA(args$x) & is.na(value)) | (!is.na(value) & value >= 0 & value <= 1))
    }
  )
}

sweep_call <- function(fun, args) {
  before <- unserialize(serialize(args, NULL))
  outcome <- tryCatch(
    list(value = do.call(fun, args, envir = asNamespace("varnex"))),
    warning = function(w) list(warning = w),
    error = function(e) list(error = e)
  )
  list(outcome = outcome, unchanged = identical(args, before))
}

test_that("every argument of every function survives hostile values", {
  pdf(NULL)
  on.exit(dev.off())
  seen <- list()
  for (fun in names(hostile_calls)) {
    base <- hostile_calls[[fun]]$args
    for (arg in names(base)) {
      values <- hostile_values
      if (arg %in% c("x", "data", "y")) {
        values <- c(values, data_values)
      }
      for (name in names(values)) {
        args <- base
        if (is.null(values[[name]])) {
          args[arg] <- list(NULL)
        } else {
          args[[arg]] <- values[[name]]
        }
        what <- paste(fun, arg, name)
        got <- sweep_call(fun, args)
        expect_true(got$unchanged, info = what)
        expect_null(got$outcome$warning, info = what)
        if (!is.null(got$outcome$error)) {
          e <- got$outcome$error
          expect_true(allowed_error(e),
                      info = paste(what, ":", class(e)[1], conditionMessage(e)))
          # Long names are cut short in messages.
          expect_lt(nchar(conditionMessage(e)), 1000)
        } else {
          if (is.null(got$outcome$warning)) {
            expect_true(result_ok(fun, args, got$outcome$value), info = what)
          }
        }
        seen[[what]] <- got$outcome
      }
    }
  }
  # A few outcomes that must be results, as documented.
  value_of <- function(what) seen[[what]]$value
  for (fun in c("depth_tukey", "depth_projection", "depth_simplicial", "depth_spatial",
                "depth_mahalanobis")) {
    expect_identical(depth_values(value_of(paste(fun, "x nan_filled"))), rep(NA_real_, 6),
                     info = fun)
    expect_identical(depth_values(value_of(paste(fun, "x inf_filled"))), rep(0, 6), info = fun)
    expect_identical(depth_values(value_of(paste(fun, "x huge_filled"))), rep(0, 6), info = fun)
    expect_identical(depth_values(value_of(paste(fun, "x empty_rows"))), numeric(0), info = fun)
    for (bad in c("nan_filled", "inf_filled", "text", "list", "null", "na")) {
      expect_false(is.null(seen[[paste(fun, "data", bad)]]$error), info = paste(fun, bad))
    }
  }
  class_of <- function(what) class(seen[[what]]$error)[1]
  for (fun in c("depth_tukey", "depth_projection", "depth_simplicial", "depth_spatial",
                "depth_mahalanobis", "depth", "depth_median", "depth_outliers")) {
    for (none in c("zero_columns", "zero_column_frame")) {
      expect_identical(class_of(paste(fun, "data", none)), "varnex_error_dimension",
                       info = paste(fun, none))
    }
    expect_match(conditionMessage(seen[[paste(fun, "data complex_matrix")]]$error), "complex",
                 info = fun)
    # a range beyond the largest double, and data beyond 2^700, are data
    for (scale in c("huge_span", "scale_2_750")) {
      if (fun != "depth_mahalanobis") {
        expect_null(seen[[paste(fun, "data", scale)]]$error, info = paste(fun, scale))
      }
    }
  }
  for (fun in c("depth_projection", "depth_simplicial", "depth_spatial", "depth_mahalanobis",
                "depth", "depth_median")) {
    expect_identical(class_of(paste(fun, "data one_row")), "varnex_error_dimension",
                     info = fun)
  }
  for (fun in c("depth_classifier", "dd_plot")) {
    expect_identical(class_of(paste(fun, "x zero_columns")), "varnex_error_dimension",
                     info = fun)
  }
  expect_identical(class_of("depth_contour data huge_span"), "varnex_error_value")
  for (what in c("bagplot data huge_span", "bagplot data scale_2_750",
                 "depth_contour data scale_2_750")) {
    expect_null(seen[[what]]$error, info = what)
  }
  # A time series gives what its plain matrix gives.
  plain <- unclass(data_values$time_series)
  attr(plain, "tsp") <- NULL
  expect_identical(value_of("depth_tukey data time_series"),
                   depth_tukey(hostile_data[1:3, ], plain))
  expect_identical(value_of("bagplot data time_series"), bagplot(plain, plot = FALSE))
  # Nearly collinear columns make the estimated scatter singular.
  expect_identical(class_of("depth_outliers data nearly_collinear"), "varnex_error_singular")
  if (!is.null(data_values$integer64)) {
    expect_identical(value_of("depth_spatial data integer64"),
                     depth_spatial(hostile_data[1:3, ],
                                   as.matrix(as.data.frame(lapply(data_values$integer64,
                                                                  as.double)))))
    expect_identical(class_of("depth_spatial data integer64_beyond_2_53"),
                     "varnex_error_value")
  }
  expect_identical(value_of("outlyingness depth zero"), Inf)
  expect_identical(value_of("depth_tukey seed minus_one"),
                   depth_tukey(hostile_data[1:3, ], hostile_data, tol = 0.01, batch_size = 16L,
                               min_batches = 2L, patience = 2L, seed = 2^32 - 1))
})
