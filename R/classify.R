#' Classification by depth
#'
#' Trains a maximum-depth classifier: a new point is given to the class in
#' which it is deepest, i.e. by its coordinates in the DD-plot (the depths of
#' the point with respect to each class). Any of the five notions of
#' [depth()] can be used.
#'
#' @section Ties and zero depth:
#' The Tukey and the simplicial depth are zero outside the convex hull of a
#' class, and take few distinct values, so a point can have the same depth,
#' often zero, in several classes: between two well separated classes every
#' point in the gap has depth zero in both. Such ties are broken by a second
#' notion that is never zero, `tie_break`, the Mahalanobis depth by default
#' (computed with each class's own mean and covariance), among the tied
#' classes only; without this a maximum-depth rule with the Tukey depth
#' classifies many points of iris' setosa versus versicolor problem
#' arbitrarily. A class needs more observations than columns (and a
#' non-singular covariance) for the Mahalanobis depth; use
#' `tie_break = "spatial"` otherwise. `tie_break = NULL` leaves ties to the
#' first of the tied classes in the order of the levels.
#'
#' @section Reproducibility:
#' For the Monte Carlo notions the seed is settled at training (drawn from
#' R's generator when `seed` is not given), stored in the classifier and
#' used by every prediction, so predictions of the same points repeat
#' exactly.
#'
#' @param x Training observations: a numeric matrix or a data frame of
#'   numeric columns, without missing values.
#' @param labels The class of each row of `x`: a factor, or a vector turned
#'   into one; at least two classes, no missing labels.
#' @param method The depth notion of the rule, as in [depth()] (aliases
#'   accepted); the spatial depth by default.
#' @param tie_break The notion that decides between classes of equal depth:
#'   `"mahalanobis"` (default), another notion, or `NULL` for none.
#' @param ... Further arguments for the depth function of `method`, such as
#'   `seed`, `exact` or the batch settings.
#' @return An object of class `"varnex_classifier"`: a list with the
#'   training observations split by class (`classes`), the `levels`, the
#'   `method`, `tie_break`, the further arguments `args` (including the
#'   settled `seed`), the number of columns `dim` and the training matrix
#'   `x`.
#' @seealso [predict.varnex_classifier()], [dd_plot()] for the picture of
#'   two classes.
#' @family tools
#' @export
#' @examples
#' two <- droplevels(iris[1:100, ])
#' fit <- depth_classifier(two[, 1:4], two$Species, method = "tukey", seed = 1)
#' fit
#' table(predict(fit), two$Species)
#' # points between the classes have Tukey depth zero in both; the
#' # Mahalanobis depth decides
#' gap <- colMeans(two[, 1:4])
#' predict(fit, gap, type = "depth")
#' predict(fit, gap)
depth_classifier <- function(x, labels, method = "spatial", tie_break = "mahalanobis",
                             ...) {
  call <- match.call()
  method <- resolve_method(method, call)
  if (!is.null(tie_break)) {
    tie_break <- resolve_method(tie_break, call)
  }
  x <- as_numeric_matrix(x, "x", call)
  check_has_columns(x, "x", call)
  if (anyNA(x)) {
    abort_varnex("`x` contains missing values; remove those rows first, e.g. with `na.omit()`.",
                 "varnex_error_missing", call)
  }
  if (length(labels) != nrow(x) || anyNA(labels)) {
    abort_varnex(sprintf("`labels` must give a class for each of the %d rows of `x`, without missing values.",
                         nrow(x)), "varnex_error_argument", call)
  }
  labels <- droplevels(as.factor(labels))
  if (nlevels(labels) < 2L) {
    abort_varnex("`labels` must have at least two classes.", "varnex_error_argument", call)
  }
  args <- list(...)
  if (method %in% c("tukey", "projection", "simplicial")) {
    # One seed for all predictions, so that they repeat.
    args$seed <- if (is.null(args$seed)) floor(stats::runif(1L) * 2^32) else args$seed
    resolve_seed(args$seed, call)
  }
  classes <- split.data.frame(`rownames<-`(x, NULL), labels)
  for (level in names(classes)) {
    what <- sprintf("Class `%s` of `labels`", short_name(level))
    check_rows_for(classes[[level]], method, args, what, call)
    if (!is.null(tie_break)) {
      check_rows_for(classes[[level]], tie_break, list(), what, call)
    }
  }
  fit <- structure(list(classes = classes, levels = levels(labels), method = method,
                        tie_break = tie_break, args = args, dim = ncol(x), x = x),
                   class = "varnex_classifier")
  # A notion that cannot be computed for some class fails here, at training.
  class_depths(fit, classes[[1L]][1L, , drop = FALSE], fit$method, fit$args)
  if (!is.null(tie_break)) {
    class_depths(fit, classes[[1L]][1L, , drop = FALSE], tie_break, list())
  }
  fit
}

#' Predict classes by depth
#'
#' Gives each new point to the class in which it is deepest, breaking ties
#' (such as zero depth in every class) by the classifier's `tie_break`
#' notion; see [depth_classifier()].
#'
#' @param object A classifier from [depth_classifier()].
#' @param newdata New points in the forms [depth()] accepts for `x`; by
#'   default the training observations.
#' @param type `"class"` for a factor of predicted classes, `"depth"` for
#'   the matrix of depths of each point with respect to each class (the
#'   coordinates of the DD-plot, one column per class).
#' @param ... Not used.
#' @return A factor with the classifier's levels (`NA` for rows with missing
#'   values), or a numeric matrix with one column per class; named by the
#'   rows of `newdata` as [depth()] names its results.
#' @export
predict.varnex_classifier <- function(object, newdata = NULL, type = c("class", "depth"),
                                      ...) {
  type <- match.arg(type)
  if (is.null(newdata)) {
    newdata <- object$x
  }
  if (is.null(dim(newdata)) && !is.data.frame(newdata) && object$dim > 1L) {
    # one point given as a vector
    newdata <- matrix(newdata, nrow = 1L, dimnames = list(NULL, names(newdata)))
  }
  newdata <- as_numeric_matrix(newdata, "newdata", match.call())
  depths <- class_depths(object, newdata, object$method, object$args)
  if (type == "depth") {
    return(depths)
  }
  best <- apply_max(depths)
  tied <- which(best$ties > 1L)
  if (length(tied) > 0L && !is.null(object$tie_break)) {
    second <- class_depths(object, newdata[tied, , drop = FALSE], object$tie_break, list())
    # Only the classes tied at the top compete.
    second[depths[tied, , drop = FALSE] < best$value[tied]] <- -Inf
    best$index[tied] <- apply_max(second)$index
  }
  out <- factor(object$levels[best$index], levels = object$levels)
  names(out) <- rownames(depths)
  out
}

#' @export
print.varnex_classifier <- function(x, ...) {
  sizes <- vapply(x$classes, nrow, 1L)
  cat(sprintf("Maximum-depth classifier, %s depth, %d columns\n",
              tolower(method_label(x$method)), x$dim))
  cat(sprintf("Classes: %s\n", paste(sprintf("%s (%d)", names(sizes), sizes), collapse = ", ")))
  cat(sprintf("Ties broken by: %s\n",
              if (is.null(x$tie_break)) "first class" else
                paste(tolower(method_label(x$tie_break)), "depth")))
  invisible(x)
}

# Depths of the points w.r.t. each class: a matrix with one column per class,
# named by the rows of `points` as depth() names its results.
class_depths <- function(fit, points, method, args) {
  cols <- lapply(fit$classes, function(cls) {
    do.call(depth, c(list(points, cls, method = method), args))
  })
  out <- do.call(cbind, unname(cols))
  if (is.null(dim(out))) {
    out <- matrix(out, nrow = 1L)
  }
  dimnames(out) <- list(names(cols[[1L]]), fit$levels)
  out
}

# Column of the largest value in each row (NA rows give NA), the largest
# value, and how many columns share it.
apply_max <- function(m) {
  index <- max.col(m, ties.method = "first")
  value <- m[cbind(seq_len(nrow(m)), index)]
  ties <- rowSums(m == value)
  list(index = index, value = value, ties = ties)
}
