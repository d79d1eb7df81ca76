#' Data depth, one interface for all notions
#'
#' `depth()` computes the depth of each row of `x` with respect to the data
#' cloud `data` by one of the five notions of the package and passes further
#' arguments on to the function of that notion.
#'
#' @section Input:
#' `x` and `data` may be numeric (or logical) matrices, data frames whose
#' columns are all numeric (or logical), or numeric vectors. A vector `x` is
#' one point when `data` has several columns, and a set of univariate points
#' when `data` has one column.
#'
#' @section Names:
#' The result is named by the row names of `x` (or the names of a vector `x`
#' with one column of data), unless there are none or they are only the row
#' numbers `"1"`, ..., `"n"` in order, as a data frame's automatic row names
#' are (also when stored as strings, as in `faithful` or after
#' [utils::read.csv()]): then the result is unnamed. So
#' `depth(iris[, 1:4])` and `depth(iris[1:3, 1:4], iris[, 1:4])` are unnamed,
#' while `depth(iris[51:53, 1:4], iris[, 1:4])` is named `"51"`, `"52"`,
#' `"53"`. Every function of the package that returns one value or one row
#' per observation follows this rule.
#'
#' @section Missing values:
#' A row of `x` with a missing value gets `NA` and is not evaluated; the
#' other rows are computed exactly as without it (a Monte Carlo row keeps
#' its seed). A missing value in `data` is an error: remove such rows first,
#' e.g. with [stats::na.omit()].
#'
#' @section Errors:
#' Errors raised by the R layer carry the class `"varnex_error"` and one of
#' the subclasses `"varnex_error_type"` (an argument of the wrong kind, e.g. a
#' data frame with a non-numeric column, whose name the message gives),
#' `"varnex_error_dimension"` (`x` and `data` of different dimension, data
#' without columns or with too few rows for the notion, `mu` or `sigma` of
#' the wrong size), `"varnex_error_singular"` (a scatter matrix, estimated
#' or given as `sigma`, that is not positive definite or is singular to
#' working precision),
#' `"varnex_error_names"` (`x` and `data` with different column names),
#' `"varnex_error_missing"` (missing values in `data`),
#' `"varnex_error_value"` (infinite values in `data`, non-finite ones in
#' `mu` or `sigma`),
#' `"varnex_error_argument"` (a bad scalar argument such as `tol`,
#' `batch_size` or `seed`) and `"varnex_error_option"` (a bad value of one of
#' the options in [varnex_options]). The R layer checks the arguments
#' before any computation, including what the native routines would reject
#' (the number of rows for the dimension, zero columns, the scatter matrix),
#' so that their messages do not reach the user. Should a native routine
#' still fail (memory exhausted, or a check the R layer does not make), the
#' error has the class `"varnex_error_native"` (and `"varnex_error"`) and
#' the routine's message unchanged; the routine's own classes follow, such
#' as `"Rcpp::exception"` or `"std::bad_alloc"`, then `"C++Error"`, so
#' handlers for any of them catch it. An interrupt (Ctrl-C, Esc) stops a
#' call as an interrupt, never as an error. See [varnex_input] for
#' column names, infinite values, the rows each notion needs and data of
#' extreme scale.
#'
#' @section Method names:
#' `method` is case-insensitive and ignores spaces, hyphens and underscores;
#' besides the package's own names it accepts the common ones:
#'
#' | notion | accepted names |
#' |---|---|
#' | Tukey | `"tukey"`, `"halfspace"`, `"half-space"`, `"location"` |
#' | projection | `"projection"`, `"stahel-donoho"` |
#' | simplicial | `"simplicial"`, `"liu"` |
#' | spatial | `"spatial"`, `"L1"`, `"spatial sign"` |
#' | Mahalanobis | `"mahalanobis"` |
#'
#' A unique abbreviation of one of these (e.g. `"maha"`, `"half"`) works too;
#' any other name is an error of class `"varnex_error_argument"` that lists
#' the names to use.
#'
#' @section Default notion:
#' Without `method`, `depth()` computes the spatial depth: it is exact and
#' deterministic (no seed, the same value on every call), makes no
#' assumption about the shape of the distribution, and costs one pass over
#' the data per point, so a first call on a data set of a few thousand rows
#' returns at once. It is not affine invariant: when the columns are on very
#' different scales, standardise them first (e.g. with [scale()]) or choose
#' an affine invariant notion (`"mahalanobis"`, `"tukey"`, `"projection"`,
#' `"simplicial"`). The Monte Carlo notions (Tukey, projection, simplicial)
#' are slower and draw random directions or simplices; give them a `seed`
#' for repeatable values.
#'
#' @inheritParams depth_mahalanobis
#' @param method The depth notion: one of `"spatial"` (the default),
#'   `"mahalanobis"`, `"tukey"`, `"projection"` or `"simplicial"`, or a
#'   common alias such as `"halfspace"` (see the section on method names,
#'   and "Default notion" in [varnex-package] for the rule behind defaults).
#' @param ... Further arguments for the depth function of `method`, such as
#'   `seed` for the Monte Carlo depths or `mu`, `sigma` and `scatter`
#'   (e.g. `"mcd"` for a robust centre and scatter) for the Mahalanobis depth,
#'   `exact` for the Tukey and the simplicial depth, or
#'   `directions` (shared directions) for the Tukey and the projection depth.
#'   A `seed` and `exact` are ignored by the exact notions (spatial and
#'   Mahalanobis), so that one call works for all five.
#' @inherit depth_mahalanobis return
#' @seealso [depth_tukey()], [depth_projection()], [depth_simplicial()],
#'   [depth_spatial()], [depth_mahalanobis()], [outlyingness()];
#'   [depth_contour()] and [dd_plot()] for pictures; [varnex_options] for
#'   threads, long runs, future plans and reproducibility.
#' @export
#' @examples
#' head(depth(faithful))          # spatial depth, exact and deterministic
#' d <- depth(iris[c(1, 42, 79), 1:4], iris[, 1:4], method = "halfspace", seed = 1)
#' d                      # the values, then how they were made
#' provenance(d)$engine   # the refined search, from three columns on
#' as.numeric(d)          # the bare values
#' depth(iris[c(1, 42, 79), 1:4], iris[, 1:4], method = "Mahalanobis")
#' # one point as a vector; rows with missing values give NA
#' depth(c(5.8, 3, 4.4, 1.3), iris[, 1:4], method = "mahalanobis")
#' depth(rbind(a = c(5.8, 3, 4.4, 1.3), b = c(NA, 3, 4, 1)), iris[, 1:4],
#'       method = "projection", seed = 1)
#' # the R layer's errors are classed
#' tryCatch(depth(iris, method = "spatial"), varnex_error = conditionMessage)
depth <- function(x, data = x, method = "spatial", ...) {
  method <- resolve_method(method, call = match.call())
  fun <- depth_function(method)
  if (!notion_is_random(method)) {
    # The exact notions draw nothing; dropping `seed` and `exact` lets one
    # call serve all five.
    without_seed <- function(x, data, ..., seed = NULL, exact = NULL) fun(x, data, ...)
    return(without_seed(x, data, ...))
  }
  fun(x, data, ...)
}

# Turns what a user passed as `method` into one of depth_methods: an alias
# in any case, or a unique abbreviation. A vector equal to depth_methods (a
# function's unchanged default) gives its first element.
resolve_method <- function(method, call = NULL) {
  if (is.character(method) && length(method) > 1L && identical(method, depth_methods)) {
    return(method[1L])
  }
  if (!is_scalar(method, is.character)) {
    abort_varnex(paste("`method` must be a single string naming the depth notion:",
                       method_names_hint()), "varnex_error_argument", call)
  }
  key <- gsub("[[:space:]_-]", "", tolower(method))
  if (key %in% names(method_aliases)) {
    return(unname(method_aliases[key]))
  }
  hits <- unique(method_aliases[startsWith(names(method_aliases), key)])
  if (nzchar(key) && length(hits) == 1L) {
    return(unname(hits))
  }
  abort_varnex(sprintf("Unknown depth `method` \"%s\"; use %s", short_name(method),
                       method_names_hint()),
               "varnex_error_argument", call)
}

method_names_hint <- function() {
  paste0("\"spatial\" (or \"L1\"), \"mahalanobis\", \"tukey\" (or \"halfspace\"), ",
         "\"projection\" or \"simplicial\" (any case).")
}
