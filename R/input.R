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
#' column; give its columns as columns of their own. A time series (`ts`,
#' `mts`) or a matrix with a class of its own is taken as its plain numeric
#' matrix. A complex, character or other non-numeric value is an error of
#' class `"varnex_error_type"` that says what it is.
#'
#' Columns of class `integer64` (package bit64, e.g. from
#' `data.table::fread()`) hold 64-bit integers in the bits of doubles; they
#' are converted to doubles, which is exact for values below \eqn{2^{53}}
#' in magnitude. A value of \eqn{2^{53}} or more has no exact double and is
#' an error of class `"varnex_error_value"`: convert such a column yourself
#' with `as.double()` if rounding it is acceptable.
#'
#' @section Dimensions:
#' `data` (and `x`) need at least one column; none is an error of class
#' `"varnex_error_dimension"`. Each notion also needs enough observations
#' for the dimension \eqn{d}, or it is the same error, which gives the
#' number: more rows than columns for the Mahalanobis depth (to estimate
#' the covariance, also when `mu` and `sigma` are given) and for the Monte
#' Carlo Tukey depth; \eqn{d + 1} for the simplicial depth (exact or not);
#' two for the spatial and the projection depth; one for the exact Tukey
#' depth and the Tukey depth with shared directions. The classifier
#' ([depth_classifier()]) asks this of every class, for its notion and its
#' tie-break notion, and [dd_plot()] of both samples.
#'
#' @section Column names:
#' When `x` and `data` both have a name for every column, the columns of `x`
#' are taken by name: `depth_spatial(iris[1:3, 4:1], iris[, 1:4])` equals
#' `depth_spatial(iris[1:3, 1:4], iris[, 1:4])`. Names that differ (or
#' repeat) are an error of class `"varnex_error_names"`. When either side
#' has no names, or an empty one, the columns are taken by position; so are
#' the elements of a vector `x`, whose names are not column names, and a
#' single column, whose name (e.g. from `cbind(u)`) is often incidental.
#' Messages show names of more than 60 characters cut short (ending in
#' `...`), and at most ten of them.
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
#' scale. A range beyond the largest double (e.g. `-1e308` and `1e308` in
#' one column) is measured by its half, so every finite `data` has a scale.
#' Data whose values are subnormal (below about `2.2e-308`), also after the
#' rescaling (a column many orders of magnitude narrower than the widest),
#' have lost precision, which no rescaling restores. [depth_median()] and
#' [bagplot()] compute their locations and regions on the rescaled data and
#' scale them back, so data beyond about \eqn{2^{700}}, whose squares would
#' overflow, work too.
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
#' depth is that of the binary values, as before. The exact
#' three-dimensional Tukey depth does the same on grids whose whole numbers
#' stay within \eqn{2^{24}} (about 1.7e7: seven significant digits), where
#' products of differences are exact. The one-dimensional exact depths only
#' compare values, which rounding preserves, and need no grid.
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
# matrix. Classes and attributes other than dimensions and their names (of
# a time series, say) are dropped, integer64 values become doubles (see
# integer64_as_double()). `arg` names the argument in messages.
as_numeric_matrix <- function(value, arg, call = NULL) {
  if (is.data.frame(value)) {
    # A matrix column (e.g. from I() or transform()) would be flattened into
    # one column and its other columns lost.
    shaped <- vapply(value, function(col) !is.null(dim(col)), logical(1))
    if (any(shaped)) {
      bad <- names(value)[shaped][1]
      abort_varnex(
        sprintf(paste0("Column `%s` of `%s` is a matrix or data frame of %d columns; ",
                       "give each of them as a column of its own."),
                short_name(bad), arg, NCOL(value[[bad]])),
        "varnex_error_type", call
      )
    }
    ok <- vapply(value, function(col) is.numeric(col) || is.logical(col), logical(1))
    if (!all(ok)) {
      bad <- names(value)[!ok][1]
      abort_varnex(
        sprintf("Column `%s` of `%s` is not numeric (it is %s).", short_name(bad), arg,
                class(value[[bad]])[1]),
        "varnex_error_type", call
      )
    }
    wide <- vapply(value, function(col) inherits(col, "integer64"), logical(1))
    for (j in which(wide)) {
      what <- sprintf("Column `%s` of `%s`", short_name(names(value)[j]), arg)
      value[[j]] <- integer64_as_double(value[[j]], what, call)
    }
    # Row names are kept unless automatic (1..n), as as.matrix() does.
    rn <- if (.row_names_info(value) > 0L) row.names(value) else NULL
    out <- matrix(as.double(unlist(value, use.names = FALSE)),
                  nrow = nrow(value), ncol = ncol(value),
                  dimnames = list(rn, names(value)))
    return(out)
  }
  if (inherits(value, "integer64")) {
    value <- integer64_as_double(value, sprintf("`%s`", arg), call)
  }
  if (is.matrix(value) && (is.numeric(value) || is.logical(value))) {
    storage.mode(value) <- "double"
    # A time series (ts, mts) or another class over a matrix: its class would
    # change what `[` and arithmetic do.
    if (length(attributes(value)) > 2L || !is.null(oldClass(value))) {
      attributes(value) <- list(dim = dim(value), dimnames = dimnames(value))
    }
    return(value)
  }
  if (is.null(dim(value)) && (is.numeric(value) || is.logical(value))) {
    return(matrix(as.double(value), ncol = 1L, dimnames = list(names(value), NULL)))
  }
  abort_varnex(
    sprintf(paste0("`%s` must be a numeric matrix, a data frame of numeric columns ",
                   "or a numeric vector, not %s."),
            arg, describe_value(value)),
    "varnex_error_type", call
  )
}

# What a rejected value is, for messages: "a complex matrix", "a character
# vector", or its class.
describe_value <- function(value) {
  if (is.atomic(value) && !is.null(value) && is.null(oldClass(value))) {
    shape <- if (is.matrix(value)) "matrix" else if (is.array(value)) "array" else "vector"
    type <- if (is.numeric(value)) "numeric" else typeof(value)
    return(sprintf("a %s %s", type, shape))
  }
  class(value)[1L]
}

# integer64 (package bit64) stores 64-bit integers in the bits of doubles,
# which read as doubles are nonsense. Values up to 2^53 in magnitude are
# converted exactly; larger ones have no exact double and are refused rather
# than rounded without a word. NA stays NA.
integer64_as_double <- function(value, what, call = NULL) {
  if (!requireNamespace("bit64", quietly = TRUE)) {
    abort_varnex(sprintf(paste0("%s is of class integer64; install the package bit64 to convert ",
                                "it, or convert it with as.double() yourself."),
                         what), "varnex_error_type", call)
  }
  shape <- attributes(value)[c("dim", "dimnames", "names")]
  # bit64 warns of the rounding that is refused just below.
  out <- suppressWarnings(bit64::as.double.integer64(value))
  if (any(abs(out) >= 2^53, na.rm = TRUE)) {
    abort_varnex(sprintf(paste0("%s is of class integer64 with values of magnitude 2^53 or more, ",
                                "which doubles cannot hold exactly; convert it with as.double() ",
                                "yourself if rounding is acceptable."),
                         what), "varnex_error_value", call)
  }
  attributes(out) <- shape[!vapply(shape, is.null, logical(1))]
  out
}

# A name as it appears in a message: long names cut to `width` characters.
short_name <- function(name, width = 60L) {
  long <- !is.na(name) & nchar(name, type = "chars") > width
  name[long] <- paste0(substr(name[long], 1L, width - 3L), "...")
  name
}

# Names of several columns for a message: each cut short, at most `most` of
# them.
name_list <- function(names, most = 10L) {
  shown <- paste(short_name(names[seq_len(min(most, length(names)))]), collapse = ", ")
  if (length(names) > most) {
    shown <- sprintf("%s, ... (%d names)", shown, length(names))
  }
  shown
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
  check_has_columns(data, "data", call)
  if (inherits(x, "integer64")) {
    x <- integer64_as_double(x, "`x`", call)
  }
  if (is.null(dim(x)) && !is.data.frame(x) && (is.numeric(x) || is.logical(x)) &&
      ncol(data) != 1L) {
    if (length(x) != ncol(data)) {
      abort_varnex(
        sprintf(paste0("`x` is a vector of length %d but `data` has %d columns; ",
                       "give one point as a vector of length %d."),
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
  check_complete(data, "data", call)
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
      sprintf(paste0("The columns of `x` (%s) and of `data` (%s) have different names; ",
                     "give `x` the columns of `data`, or remove the column names of one of them."),
              name_list(xn), name_list(dn)),
      "varnex_error_names", call
    )
  }
  x[, match(dn, xn), drop = FALSE]
}

# Every notion needs at least one variable: without columns there is no
# point to measure, and the routines would answer constants.
check_has_columns <- function(value, arg, call = NULL) {
  if (ncol(value) < 1L) {
    abort_varnex(sprintf("`%s` has no columns; give at least one numeric variable.", arg),
                 "varnex_error_dimension", call)
  }
  invisible(value)
}

# The fewest observations a notion works with in d dimensions, and why:
# what the native routines accept (and the exact algorithms need).
# `exact` is TRUE for the exact Tukey depth and its shared directions,
# which need no more than one observation.
rows_needed <- function(notion, d, exact = FALSE) notion_info(notion, "rows")(d, exact)

# Whether the Tukey depth of d-dimensional data, with the arguments `exact`
# and `directions` of depth_tukey(), needs only one observation (exact or
# shared directions); the other notions always need what rows_needed() says.
tukey_needs_one_row <- function(d, exact = NULL, directions = NULL) {
  !is.null(directions) || isTRUE(exact) ||
    (is.null(exact) && d >= 1L && d <= exact_dims_max("tukey", by_default = TRUE))
}

# An error unless `data` (the argument or sample `what`, e.g. "`data`")
# has enough rows for the notion; `exact` as for rows_needed(), `kind`
# e.g. "exact " before the notion's name.
check_rows <- function(data, notion, what = "`data`", exact = FALSE, kind = "",
                       call = NULL) {
  need <- rows_needed(notion, ncol(data), exact)
  if (nrow(data) < need$n) {
    name <- notion_info(notion, "in_text")
    abort_varnex(
      sprintf("%s has %d row%s; the %s%s depth of %d-column data needs at least %d (%s).",
              what, nrow(data), if (nrow(data) == 1L) "" else "s", kind, name,
              ncol(data), need$n, need$why),
      "varnex_error_dimension", call
    )
  }
  invisible(data)
}

# check_rows() for a notion called through depth() with the further
# arguments `args`, which may choose the exact Tukey depth or shared
# directions.
check_rows_for <- function(data, method, args, what, call = NULL) {
  one <- method == "tukey" &&
    tukey_needs_one_row(ncol(data), args[["exact"]], args[["directions"]])
  check_rows(data, method, what, exact = one, call = call)
}

# A sample must not hold missing values (an error of its own class, asking
# to remove those rows), nor, when `finite`, infinite ones.
check_complete <- function(value, arg, call = NULL, finite = TRUE) {
  if (anyNA(value)) {
    abort_varnex(sprintf(paste0("`%s` contains missing values; remove those rows first, ",
                                "e.g. with `na.omit()`."),
                         arg), "varnex_error_missing", call)
  }
  if (finite) {
    check_finite(value, arg, call)
  }
  invisible(value)
}

# NA is the caller's business (a missing-value message); here +-Inf.
check_finite <- function(value, arg, call = NULL) {
  if (!all(is.finite(value))) {
    abort_varnex(sprintf(paste0("`%s` contains non-finite values (NA, NaN or +-Inf); ",
                                "all of its values must be finite."),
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
  half <- max(hi / 2 - lo / 2)
  spread <- half * 2
  if (spread == 0) {
    spread <- max(abs(lo), abs(hi))
  }
  if (spread == 0 || (spread >= ordinary_spread[1L] && spread <= ordinary_spread[2L])) {
    return(0)
  }
  if (is.infinite(spread)) {
    # A range beyond the largest double (e.g. -1e308 and 1e308): the
    # exponent from the half, which is finite.
    return(-floor(log2(half)) - 1)
  }
  -floor(log2(spread))
}

# value * 2^k, exact (barring overflow and underflow); in steps because 2^k
# alone overflows beyond k = 1023 while subnormal data may need more.
times_pow2 <- function(value, k) {
  stopifnot(is.finite(k))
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

# Whether `value` is a single non-missing value that passes `is_type`
# (e.g. is.numeric), the start of every check of a scalar argument.
is_scalar <- function(value, is_type) is_type(value) && length(value) == 1L && !is.na(value)

# A single whole number, or NULL, checked once per function.
check_count <- function(value, arg, min = -Inf, call = NULL) {
  if (!is_scalar(value, is.numeric) ||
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
      sprintf(paste0("`batch_size` times the number of batches (%s) exceeds 2^32 draws per point, ",
                     "beyond which the random streams repeat."),
              format(as.double(batch_size) * batches, big.mark = ",", scientific = FALSE)),
      "varnex_error_argument", call
    )
  }
  invisible(NULL)
}

check_tolerance <- function(tol, call = NULL) {
  if (!is_scalar(tol, is.numeric) || tol <= 0 || tol >= 1) {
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
  if (!is_scalar(seed, is.numeric) || !is.finite(seed) ||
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

# The inverse: the seed a call used, as the whole number in [0, 2^32) that
# gives the same draws when passed back as `seed`.
seed_value <- function(s) {
  if (is.na(s)) 2^31 else mod_2_32(as.double(s))
}

# Seed of the block whose first query row is `first_row` (0-based): the
# native rule seed + point_seed_stride * i, modulo 2^32.
block_seed <- function(seed, first_row) {
  u <- if (is.na(seed)) 2^31 else as.double(seed) %% 2^32
  seed_as_int((u + point_seed_stride * (first_row %% 2^32)) %% 2^32)
}

# Applies `fun` (a computation of locations from data, equivariant under
# scaling) to x brought to an ordinary scale by data_scale(), and scales
# the locations back: the elements named `coordinates` of the result, or
# the whole result when NULL. Exact by powers of two, so ordinary data give
# the same bits as fun(x); data beyond about 2^700, whose squares and cross
# products overflow, give finite answers.
with_ordinary_scale <- function(x, fun, coordinates = NULL) {
  k <- data_scale(x)
  if (k == 0) {
    return(fun(x))
  }
  out <- fun(times_pow2(x, k))
  if (is.null(coordinates)) {
    return(times_pow2(out, -k))
  }
  out[coordinates] <- lapply(out[coordinates], times_pow2, -k)
  out
}
