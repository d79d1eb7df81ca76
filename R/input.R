# Input handling shared by the depth functions: one place that turns what
# users pass (matrices, data frames, vectors) into the numeric matrices the
# native routines take, and raises the package's classed errors.

# Signals an error of class `class`, "varnex_error", "error", "condition".
abort_varnex <- function(message, class = "varnex_error_argument", call = NULL) {
  stop(errorCondition(message, class = unique(c(class, "varnex_error")), call = call))
}

# Converts a matrix-like argument to a numeric matrix. A data frame must hold
# only numeric (or logical) columns; a plain vector becomes a one-column
# matrix. `arg` names the argument in messages.
as_numeric_matrix <- function(value, arg, call = NULL) {
  if (is.data.frame(value)) {
    ok <- vapply(value, function(col) is.numeric(col) || is.logical(col), logical(1))
    if (!all(ok)) {
      bad <- names(value)[!ok][1]
      abort_varnex(
        sprintf("Column `%s` of `%s` is not numeric (it is %s).", bad, arg,
                class(value[[bad]])[1]),
        "varnex_error_type", call
      )
    }
    # Row names are kept unless automatic (1..n), as as.matrix() does.
    rn <- if (.row_names_info(value) > 0L) row.names(value) else NULL
    out <- matrix(as.double(unlist(value, use.names = FALSE)),
                  nrow = nrow(value), ncol = ncol(value),
                  dimnames = list(rn, names(value)))
    return(out)
  }
  if (is.matrix(value) && (is.numeric(value) || is.logical(value))) {
    storage.mode(value) <- "double"
    return(value)
  }
  if (is.null(dim(value)) && (is.numeric(value) || is.logical(value))) {
    return(matrix(as.double(value), ncol = 1L, dimnames = list(names(value), NULL)))
  }
  abort_varnex(
    sprintf("`%s` must be a numeric matrix, a data frame of numeric columns or a numeric vector, not %s.",
            arg, class(value)[1]),
    "varnex_error_type", call
  )
}

# Settles the query points and the data cloud. A vector `x` is one point
# when `data` has several columns and a set of univariate points when `data`
# has one column. Rows of `data` with missing values are an error; rows of
# `x` with missing values are answered with NA by the callers.
prepare_points <- function(x, data, call = NULL) {
  data <- as_numeric_matrix(data, "data", call)
  if (is.null(dim(x)) && !is.data.frame(x) && (is.numeric(x) || is.logical(x)) &&
      ncol(data) != 1L) {
    if (length(x) != ncol(data)) {
      abort_varnex(
        sprintf("`x` is a vector of length %d but `data` has %d columns; give one point as a vector of length %d.",
                length(x), ncol(data), ncol(data)),
        "varnex_error_dimension", call
      )
    }
    x <- matrix(as.double(x), nrow = 1L, dimnames = list(NULL, names(x)))
  } else {
    x <- as_numeric_matrix(x, "x", call)
  }
  if (ncol(x) != ncol(data)) {
    abort_varnex(
      sprintf("`x` has %d columns but `data` has %d; both must have the same dimension.",
              ncol(x), ncol(data)),
      "varnex_error_dimension", call
    )
  }
  if (anyNA(data)) {
    abort_varnex(
      "`data` contains missing values; remove those rows first, e.g. with `na.omit()`.",
      "varnex_error_missing", call
    )
  }
  list(x = x, data = data, complete = !rowSums(is.na(x)))
}

# Evaluates `compute(x)` on all rows of x, so that every row keeps its own
# seed, and returns one value per row: NA where x has missing values, named
# by result_names().
evaluate_rows <- function(points, compute) {
  x <- points$x
  out <- compute(x)
  out[!points$complete] <- NA_real_
  names(out) <- result_names(rownames(x))
  out
}

# The one naming rule of per-row results: the row names, unless they are
# absent or only the row numbers "1", ..., "n" (a data frame's automatic row
# names, also when stored as strings, e.g. by faithful or read.csv()), which
# would name every result by its position alone.
result_names <- function(row_names) {
  if (is.null(row_names) || identical(row_names, as.character(seq_along(row_names)))) {
    return(NULL)
  }
  row_names
}

# A single whole number, or NULL, checked once per function.
check_count <- function(value, arg, min = -Inf, call = NULL) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value) ||
      value != trunc(value) || value < min || abs(value) > .Machine$integer.max) {
    bound <- if (is.finite(min)) sprintf(" >= %d", as.integer(min)) else ""
    abort_varnex(sprintf("`%s` must be a single whole number%s.", arg, bound),
                 "varnex_error_argument", call)
  }
  as.integer(value)
}

check_tolerance <- function(tol, call = NULL) {
  if (!is.numeric(tol) || length(tol) != 1L || is.na(tol) || tol <= 0 || tol >= 1) {
    abort_varnex("`tol` must be a single number strictly between 0 and 1.",
                 "varnex_error_argument", call)
  }
  as.double(tol)
}

# The seed as the 32-bit signed integer the native routines take. NULL draws
# one from R's random-number generator, so set.seed() makes calls repeatable.
# Any whole number is used modulo 2^32.
resolve_seed <- function(seed, call = NULL) {
  if (is.null(seed)) {
    seed <- floor(stats::runif(1L) * 2^32)
  }
  if (!is.numeric(seed) || length(seed) != 1L || is.na(seed) || !is.finite(seed) ||
      seed != trunc(seed)) {
    abort_varnex("`seed` must be NULL or a single whole number.",
                 "varnex_error_argument", call)
  }
  seed_as_int(as.double(seed) %% 2^32)
}

# Maps an unsigned 32-bit value (as a double) to the signed integer with the
# same bits; 2^31 has no R integer and travels as NA, which the native side
# reads as -2^31.
seed_as_int <- function(u) {
  s <- if (u >= 2^31) u - 2^32 else u
  if (s == -2^31) NA_integer_ else as.integer(s)
}

# Seed of the block whose first query row is `first_row` (0-based): the
# native rule seed + 10000 * i, modulo 2^32.
block_seed <- function(seed, first_row) {
  u <- if (is.na(seed)) 2^31 else as.double(seed) %% 2^32
  seed_as_int((u + 10000 * (first_row %% 2^32)) %% 2^32)
}
