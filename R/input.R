# Input handling shared by the depth functions: one place that turns what
# users pass (matrices, data frames, vectors) into the numeric matrices the
# native routines take, and raises the package's classed errors.

#' Inputs: forms, column names, missing and infinite values, scale
#'
#' What the depth functions ([depth()], [depth_tukey()], [depth_projection()],
#' [depth_simplicial()], [depth_spatial()], [depth_mahalanobis()]) and the
#' plots accept, and what they make of unusual values.
#'
#' @section Forms:
#' `x` and `data` may be numeric (or logical) matrices, data frames whose
#' columns are all numeric (or logical), or numeric vectors. A vector `x` is
#' one point when `data` has several columns, and a set of univariate points
#' when `data` has one column. A data frame column that is itself a matrix
#' or a data frame (as made by `I()` or `transform()`) is an error naming the
#' column; give its columns as columns of their own.
#'
#' @section Column names:
#' When `x` and `data` both have a name for every column, the columns of `x`
#' are taken by name: `depth_spatial(iris[1:3, 4:1], iris[, 1:4])` equals
#' `depth_spatial(iris[1:3, 1:4], iris[, 1:4])`. Names that differ (or
#' repeat) are an error of class `"varnex_error_names"`. When either side
#' has no names, or an empty one, the columns are taken by position; so are
#' the elements of a vector `x`, whose names are not column names, and a
#' single column, whose name (e.g. from `cbind(u)`) is often incidental.
#'
#' @section Missing and infinite values:
#' A missing or non-finite value in `data` (and in `mu` or `sigma` of
#' [depth_mahalanobis()]) is an error naming the argument: class
#' `"varnex_error_missing"` for `NA` and `NaN` in `data`,
#' `"varnex_error_value"` for the other cases. A row of `x` with a missing
#' value (`NA` or `NaN`) gets `NA` and is not evaluated. A row of `x` with an
#' infinite coordinate (and none missing) gets depth 0, the limit of every
#' notion as a point moves away from the data; so does a row with a
#' coordinate beyond \eqn{2^{500}} after the rescaling described below (at
#' least \eqn{2^{460}} times the data's scale), where squares would overflow
#' and every depth is below \eqn{10^{-130}} anyway (when `mu` and `sigma`
#' are estimated from the data). The
#' other rows are computed exactly as without these (a Monte Carlo row keeps
#' its seed).
#'
#' @section Scale:
#' Every depth is invariant under a common rescaling of `x` and `data`, but
#' the routines compare some quantities (the distance of an observation to
#' the point for the spatial depth, the spread of a projection for the
#' projection depth) with the absolute constant `1e-10`, and square
#' coordinates. Data of extreme scale are therefore rescaled first. The
#' scale is the largest range of a column of `data` (the largest absolute
#' value when every column is constant). When it lies in
#' \eqn{[2^{-20}, 2^{40}]} (about `9.5e-7` to `1.1e12`) the values are used
#' as they are. Otherwise `x` and `data` (and `mu`, and `sigma` with the
#' square of the factor) are multiplied by the power of two that brings the
#' scale into \eqn{[1, 2)}: multiplying by a power of two is exact, so the
#' result equals, bit for bit, that of the same data given at an ordinary
#' scale. Data whose values are subnormal (below about `2.2e-308`) have
#' already lost precision, which no rescaling restores.
#'
#' @section Decimal data and the exact depths:
#' Data are often recorded to a few decimals, which binary floating point
#' does not hold exactly: three points collinear as written (`0.1`, `0.2`,
#' `0.3`) need not be collinear as stored. The exact two-dimensional Tukey
#' and simplicial depths therefore first look for a common decimal grid of
#' the finite values of `data` and `x` (before the rescaling above): the
#' least number of decimals \eqn{k \ge 0} such that every value times
#' \eqn{10^k} is a whole number to within rounding, no such number
#' exceeding \eqn{2^{35}} (about 3.4e10, i.e. ten significant digits). When
#' there is one, orientation and ties are decided in exact integer
#' arithmetic on that grid, and the depth is that of the data as written.
#' Otherwise (e.g. continuous data, or a query point far out of range) the
#' depth is that of the binary values, as before. The one-dimensional exact
#' depths only compare values, which rounding preserves, and need no grid.
#'
#' @section Results:
#' Depths are clamped to \eqn{[0, 1]}: values outside arise from rounding
#' only, e.g. a spatial depth of `-2.2e-16` of a point on the line of
#' collinear data becomes 0.
#'
#' @name varnex_input
#' @seealso [depth()] for the classes of the errors; [outlyingness()] for
#'   depths of 0.
#' @examples
#' # columns by name
#' depth_spatial(iris[1:3, 4:1], iris[, 1:4])
#' # a point at infinity, and data in tiny units
#' depth_mahalanobis(rbind(c(Inf, 0), c(0, 0)), faithful)
#' depth_projection(c(0.5, 70) * 1e-12, faithful * 1e-12, seed = 1)
NULL

# Signals an error of class `class`, "varnex_error", "error", "condition".
abort_varnex <- function(message, class = "varnex_error_argument", call = NULL) {
  stop(errorCondition(message, class = unique(c(class, "varnex_error")), call = call))
}

# Converts a matrix-like argument to a numeric matrix. A data frame must hold
# only numeric (or logical) columns; a plain vector becomes a one-column
# matrix. `arg` names the argument in messages.
as_numeric_matrix <- function(value, arg, call = NULL) {
  if (is.data.frame(value)) {
    # A matrix column (e.g. from I() or transform()) would be flattened into
    # one column and its other columns lost.
    shaped <- vapply(value, function(col) !is.null(dim(col)), logical(1))
    if (any(shaped)) {
      bad <- names(value)[shaped][1]
      abort_varnex(
        sprintf("Column `%s` of `%s` is a matrix or data frame of %d columns; give each of them as a column of its own.",
                bad, arg, NCOL(value[[bad]])),
        "varnex_error_type", call
      )
    }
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
# has one column. When `x` and `data` both name all their columns, the
# columns of `x` are taken by name. Non-finite values in `data` are an
# error; rows of `x` with missing values are answered with NA, rows with an
# infinite (or overflowing) coordinate with depth 0 (see finish_depths()).
# Data of extreme scale are brought to an ordinary one by a power of two
# (data_scale()); the factor's exponent is returned as `scale` so that other
# arguments in the data's units (mu, sigma) can follow.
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
    vector_point <- TRUE
  } else {
    x <- as_numeric_matrix(x, "x", call)
    vector_point <- FALSE
  }
  if (ncol(x) != ncol(data)) {
    abort_varnex(
      sprintf("`x` has %d columns but `data` has %d; both must have the same dimension.",
              ncol(x), ncol(data)),
      "varnex_error_dimension", call
    )
  }
  if (!vector_point) {
    x <- match_columns(x, data, call)
  }
  if (anyNA(data)) {
    abort_varnex(
      "`data` contains missing values; remove those rows first, e.g. with `na.omit()`.",
      "varnex_error_missing", call
    )
  }
  check_finite(data, "data", call)
  # The query as given (columns matched), for callers that pass it on to
  # another depth function.
  query <- x
  scale <- data_scale(data)
  if (scale != 0) {
    data <- times_pow2(data, scale)
    x <- times_pow2(x, scale)
  }
  complete <- !rowSums(is.na(x))
  # A point beyond far_coordinate (infinite included) is at the limit where
  # every depth is 0; squares of its coordinates would overflow inside.
  far <- complete & rowSums(abs(x) > far_coordinate) > 0
  if (any(far)) {
    x[far, ] <- NA_real_
  }
  list(x = x, data = data, complete = complete, far = far, scale = scale, query = query)
}

# Columns of `x` in the order of `data`'s, when both name all their (two or
# more) columns:
# the same names in another order are reordered, other names are an error.
# Without complete names on both sides the columns match by position.
match_columns <- function(x, data, call = NULL) {
  xn <- colnames(x)
  dn <- colnames(data)
  complete <- function(n) !is.null(n) && !anyNA(n) && all(nzchar(n))
  # One column has nothing to reorder, and its names are often incidental
  # (cbind(u) names it "u").
  if (ncol(x) < 2L || !complete(xn) || !complete(dn) || identical(xn, dn)) {
    return(x)
  }
  if (anyDuplicated(xn) || anyDuplicated(dn) || !setequal(xn, dn)) {
    abort_varnex(
      sprintf("The columns of `x` (%s) and of `data` (%s) have different names; give `x` the columns of `data`, or remove the column names of one of them.",
              paste(xn, collapse = ", "), paste(dn, collapse = ", ")),
      "varnex_error_names", call
    )
  }
  x[, match(dn, xn), drop = FALSE]
}

# NA is the caller's business (a missing-value message); here +-Inf.
check_finite <- function(value, arg, call = NULL) {
  if (!all(is.finite(value))) {
    abort_varnex(sprintf("`%s` contains non-finite values (NA, NaN or +-Inf); all of its values must be finite.",
                         arg), "varnex_error_value", call)
  }
  invisible(value)
}

# Data whose spread (the largest range of a column; for constant data the
# largest absolute value) lies in [2^-20, 2^40] are used as they are. Others
# are multiplied by 2^k, k chosen so that the spread lands in [1, 2): every
# depth is invariant under a common rescaling, a power of two rescales
# exactly, and the absolute thresholds (1e-10) and the squares inside the
# routines then see data of ordinary size. Returns k (0 for no rescaling).
ordinary_spread <- c(2^-20, 2^40)

data_scale <- function(data) {
  if (length(data) == 0L) {
    return(0)
  }
  lo <- apply(data, 2L, min)
  hi <- apply(data, 2L, max)
  # Halves first: the range of values near +-.Machine$double.xmax overflows.
  spread <- max(hi / 2 - lo / 2) * 2
  if (spread == 0) {
    spread <- max(abs(lo), abs(hi))
  }
  if (spread == 0 || (spread >= ordinary_spread[1L] && spread <= ordinary_spread[2L])) {
    return(0)
  }
  -floor(log2(spread))
}

# value * 2^k, exact (barring overflow and underflow); in steps because 2^k
# alone overflows beyond k = 1023 while subnormal data may need more.
times_pow2 <- function(value, k) {
  while (k != 0) {
    step <- max(-1000, min(1000, k))
    value <- value * 2^step
    k <- k - step
  }
  value
}

# Query coordinates beyond this (in the rescaled units, where the data are
# at most about 2^93 in size) are as good as infinite.
far_coordinate <- 2^500

# Evaluates `compute(x)` on all rows of x, so that every row keeps its own
# seed, and returns one value per row: NA where x has missing values, named
# by result_names().
evaluate_rows <- function(points, compute) {
  x <- points$x
  out <- finish_depths(compute(x), points)
  names(out) <- result_names(rownames(x))
  out
}

# NA for rows with missing values, 0 for points at infinity (the limit of
# every depth as a point moves away), and depths clamped to [0, 1]: values
# outside are rounding only, e.g. a spatial depth of -4e-16.
finish_depths <- function(out, points) {
  out[!points$complete] <- NA_real_
  out[points$far] <- 0
  out[which(out < 0)] <- 0
  out[which(out > 1)] <- 1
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

# Draws of one point: batch k uses the point's seed plus k * batch_size and
# its chunks that plus their first index, so beyond 2^32 draws the streams
# repeat what was drawn before. More than that is refused before anything
# is allocated.
check_draw_budget <- function(batch_size, batches, call = NULL) {
  if (as.double(batch_size) * batches > 2^32) {
    abort_varnex(
      sprintf("`batch_size` times the number of batches (%s) exceeds 2^32 draws per point, beyond which the random streams repeat.",
              format(as.double(batch_size) * batches, big.mark = ",", scientific = FALSE)),
      "varnex_error_argument", call
    )
  }
  invisible(NULL)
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
# Any whole number up to 2^53 in magnitude is used modulo 2^32.
resolve_seed <- function(seed, call = NULL) {
  if (is.null(seed)) {
    seed <- floor(stats::runif(1L) * 2^32)
  }
  # Beyond 2^53 doubles are too coarse for the remainder modulo 2^32.
  if (!is.numeric(seed) || length(seed) != 1L || is.na(seed) || !is.finite(seed) ||
      seed != trunc(seed) || abs(seed) > 2^53) {
    abort_varnex("`seed` must be NULL or a single whole number (of magnitude at most 2^53).",
                 "varnex_error_argument", call)
  }
  seed_as_int(mod_2_32(as.double(seed)))
}

# u modulo 2^32 for any whole double u. Every step is exact (division by a
# power of two, floor, the product, the difference of two multiples of
# 2^32), and unlike %% it does not warn about seeds beyond 2^53.
mod_2_32 <- function(u) u - 2^32 * floor(u / 2^32)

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
