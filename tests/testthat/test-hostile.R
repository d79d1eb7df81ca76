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

# Every hostile value in every argument of every function, the others
# valid. Returns the outcomes by "<function> <argument> <value name>", each
# with whether its arguments came back unchanged and, for a value, whether
# it keeps the function's promise.
sweep_hostile_calls <- function() {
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
        got <- sweep_call(fun, args)
        outcome <- got$outcome
        outcome$unchanged <- got$unchanged
        if (is.null(outcome$error) && is.null(outcome$warning)) {
          outcome$promise_kept <- result_ok(fun, args, outcome$value)
        }
        seen[[paste(fun, arg, name)]] <- outcome
      }
    }
  }
  seen
}

# Outcomes of the sweep that are documented, by the names of the sweep:
# `values` the results, `classes` the classes of errors, `failing` calls that
# are errors and `passing` calls that are not, `complex` errors that name
# complex numbers.
documented_outcomes <- function() {
  depths <- c("depth_tukey", "depth_projection", "depth_simplicial", "depth_spatial",
              "depth_mahalanobis")
  data_takers <- c(depths, "depth", "depth_median", "depth_outliers")
  values <- list()
  for (fun in depths) {
    values[[paste(fun, "x nan_filled")]] <- rep(NA_real_, 6)
    values[[paste(fun, "x inf_filled")]] <- rep(0, 6)
    values[[paste(fun, "x huge_filled")]] <- rep(0, 6)
    values[[paste(fun, "x empty_rows")]] <- numeric(0)
  }
  values[["outlyingness depth zero"]] <- Inf
  dimension <- c(
    paste(rep(data_takers, each = 2), "data", c("zero_columns", "zero_column_frame")),
    paste(c("depth_projection", "depth_simplicial", "depth_spatial", "depth_mahalanobis",
            "depth", "depth_median"), "data one_row"),
    paste(c("depth_classifier", "dd_plot"), "x zero_columns")
  )
  classes <- c(stats::setNames(rep("varnex_error_dimension", length(dimension)), dimension),
               "depth_contour data huge_span" = "varnex_error_value",
               # Nearly collinear columns make the estimated scatter singular.
               "depth_outliers data nearly_collinear" = "varnex_error_singular")
  bad_data <- c("nan_filled", "inf_filled", "text", "list", "null", "na")
  # A range beyond the largest double, and data beyond 2^700, are data.
  passing <- c(paste(rep(setdiff(data_takers, "depth_mahalanobis"), each = 2), "data",
                     c("huge_span", "scale_2_750")),
               "bagplot data huge_span", "bagplot data scale_2_750",
               "depth_contour data scale_2_750")
  list(values = values, classes = classes,
       failing = paste(rep(depths, each = length(bad_data)), "data", bad_data),
       passing = passing, complex = paste(data_takers, "data complex_matrix"))
}

test_that("every argument of every function survives hostile values", {
  pdf(NULL)
  on.exit(dev.off())
  seen <- sweep_hostile_calls()
  for (what in names(seen)) {
    got <- seen[[what]]
    expect_true(got$unchanged, info = what)
    expect_null(got$warning, info = what)
    if (!is.null(got$error)) {
      e <- got$error
      expect_true(allowed_error(e),
                  info = paste(what, ":", class(e)[1], conditionMessage(e)))
      # Long names are cut short in messages.
      expect_lt(nchar(conditionMessage(e)), 1000)
    } else if (is.null(got$warning)) {
      expect_true(got$promise_kept, info = what)
    }
  }
  documented <- documented_outcomes()
  value_of <- function(what) seen[[what]]$value
  class_of <- function(what) class(seen[[what]]$error)[1]
  for (what in names(documented$values)) {
    expect_identical(depth_values(value_of(what)), documented$values[[what]], info = what)
  }
  for (what in names(documented$classes)) {
    expect_identical(class_of(what), documented$classes[[what]], info = what)
  }
  for (what in documented$failing) {
    expect_false(is.null(seen[[what]]$error), info = what)
  }
  for (what in documented$passing) {
    expect_null(seen[[what]]$error, info = what)
  }
  for (what in documented$complex) {
    expect_match(conditionMessage(seen[[what]]$error), "complex", info = what)
  }
  # A time series gives what its plain matrix gives.
  plain <- unclass(data_values$time_series)
  attr(plain, "tsp") <- NULL
  expect_identical(value_of("depth_tukey data time_series"),
                   depth_tukey(hostile_data[1:3, ], plain))
  expect_identical(value_of("bagplot data time_series"), bagplot(plain, plot = FALSE))
  if (!is.null(data_values$integer64)) {
    expect_identical(value_of("depth_spatial data integer64"),
                     depth_spatial(hostile_data[1:3, ],
                                   as.matrix(as.data.frame(lapply(data_values$integer64,
                                                                  as.double)))))
    expect_identical(class_of("depth_spatial data integer64_beyond_2_53"),
                     "varnex_error_value")
  }
  expect_identical(value_of("depth_tukey seed minus_one"),
                   depth_tukey(hostile_data[1:3, ], hostile_data, tol = 0.01, batch_size = 16L,
                               min_batches = 2L, patience = 2L, seed = 2^32 - 1))
})
