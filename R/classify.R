#' Classification by depth
#'
#' Trains a classifier on the DD-plot: each point is represented by its
#' depths with respect to each class, and a rule on these coordinates, the
#' `separator`, decides. Any of the five notions of [depth()] can be used.
#'
#' @section Separators:
#' * `"knn"` (default): the k nearest neighbours in the DD-plot, by
#'   Euclidean distance between the depth coordinates, with `k` (odd)
#'   chosen by leave-one-out cross-validation among the training points,
#'   up to \eqn{2\sqrt{n}} for a pair of classes of \eqn{n} points.
#' * `"polynomial"`: the DD-classifier of Li, Cuesta-Albertos and Liu
#'   (2012): a point goes to class b rather than a when its depth in b
#'   exceeds a polynomial through the origin of its depth in a (or, in the
#'   swapped orientation, the other way round), of degree 1 to
#'   `max_degree`. The coefficients minimise the training error, found by
#'   minimising a smoothed error from several starts (polynomials through
#'   observations, the logistic regression and the diagonal); degree and
#'   orientation are chosen by `folds`-fold cross-validation over folds
#'   that hold every class.
#' * `"maxdepth"`: the maximum-depth rule, a point goes to the class in which
#'   it is deepest. It is the polynomial rule's diagonal; it cannot tell
#'   apart classes that differ in scale only, whose depth contours are
#'   nested.
#'
#' Several classes are decided by pairwise votes: a separator is trained for
#' every pair of classes on the pair's own DD-plot, each pair votes, and the
#' class with most votes wins (equal votes go to the deepest of those
#' classes).
#'
#' On the benchmarks of `bench/bench-classify.R` (mean test accuracy over
#' `r doc_classify_repeats()` random halves) the DD-plot separators reach
#' ddalpha's best separator within about `r doc_classify_shortfall()` (the
#' standard error of such a mean is about `r doc_classify_std_error()`), and
#' the maximum-depth rule stays near chance when the classes differ in scale
#' only:
#'
#' `r doc_classify_table()`
#'
#' The knn and the polynomial separator are about equally accurate; knn is
#' the default because it trains in milliseconds where the polynomial's
#' cross-validated fits take a second or so.
#'
#' @section Outsiders:
#' For the DD-plot separators a point with depth zero in one class of a pair
#' and positive depth in the other (outside the convex hull of the first,
#' for the Tukey and the simplicial depth) goes to the other: near the
#' origin of the DD-plot the separators could not tell such points apart. A
#' point with depth zero in both classes of a pair (outside both hulls)
#' has no place in the pair's DD-plot at all; that pair's vote is given by
#' the depths of the `tie_break` notion, never zero (the Mahalanobis depth
#' with each class's own mean and covariance by default). With
#' `tie_break = NULL` the separator decides alone (at the origin). In more
#' columns than a class has observations most points are outsiders of the
#' Tukey and the simplicial depth, and the outsider rule decides nearly
#' everything: `tie_break = "lda"` (a pooled covariance, as ddalpha's
#' default outsider rule) is then better for classes of similar spread, as
#' on iris (`r sprintf("%.3f", doc_classify_accuracy("iris", "tukey.knn.lda"))` against
#' `r sprintf("%.3f", doc_classify_accuracy("iris", "tukey.knn"))` with the Tukey depth
#' and the knn separator), and the default
#' per-class covariance for classes that differ in spread.
#'
#' @section Ties and zero depth:
#' For the maximum-depth rule: the Tukey and the simplicial depth are zero
#' outside the convex hull of a class, and take few distinct values, so a
#' point can have the same depth,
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
#'   numeric columns, without missing values (the training sample is `x`
#'   here, as in model fitting; see "Points and samples" in
#'   [varnex-package]).
#' @param labels The class of each row of `x`: a factor, or a vector turned
#'   into one; at least two classes, no missing labels.
#' @param method The depth notion of the rule, as in [depth()] (aliases
#'   accepted); the spatial depth by default (see "Default notion" in
#'   [varnex-package]).
#' @param tie_break The notion that decides between classes of equal depth
#'   (maximum-depth rule) and for outsiders (DD-plot separators):
#'   `"mahalanobis"` (default, each class's own mean and covariance),
#'   `"lda"` (the Mahalanobis depth about each class's mean under the pooled
#'   within-class covariance, the rule of linear discriminant analysis with
#'   equal priors), another notion, or `NULL` for none.
#' @param separator The rule on the DD-plot: `"knn"` (default),
#'   `"polynomial"` or `"maxdepth"` (the maximum-depth rule); unique
#'   abbreviations work.
#' @param max_degree The largest degree the polynomial separator may take.
#' @param folds The number of cross-validation folds of the polynomial
#'   separator.
#' @param ... Further arguments for the depth function of `method`, such as
#'   `seed`, `exact`, the batch settings, or `scatter` for the Mahalanobis
#'   depth.
#' @return An object of class `"varnex_classifier"`: a list with the
#'   training observations split by class (`classes`), the `levels`, the
#'   `method`, `tie_break`, the `separator`, the trained separators of the
#'   pairs of classes `pairs` (each with the classes `a` and `b`, the
#'   coefficients or `k`, and the cross-validated error `cv_error`), the
#'   further arguments `args` (including the settled `seed`), the number of
#'   columns `dim` and the training matrix `x`.
#' @references
#' Li, J., Cuesta-Albertos, J. A. and Liu, R. Y. (2012). DD-classifier:
#' nonparametric classification procedure based on DD-plot. *Journal of the
#' American Statistical Association*, 107, 737--753.
#' @seealso [predict.varnex_classifier()], [dd_plot()] for the picture of
#'   two classes.
#' @family tools
#' @export
#' @examples
#' two <- droplevels(iris[1:100, ])
#' fit <- depth_classifier(two[, 1:4], two$Species, method = "tukey", seed = 1,
#'                         separator = "maxdepth")
#' fit
#' table(predict(fit), two$Species)
#' # points between the classes have Tukey depth zero in both; the
#' # Mahalanobis depth decides
#' gap <- colMeans(two[, 1:4])
#' predict(fit, gap, type = "depth")
#' predict(fit, gap)
#' # a scale difference: the maximum-depth rule is near chance, the DD-plot
#' # separators are not
#' set.seed(2)
#' draw <- function() rbind(matrix(rnorm(200), ncol = 2), matrix(rcauchy(200), ncol = 2) * 2)
#' x <- draw()
#' y <- rep(c("normal", "cauchy"), each = 100)
#' test <- draw()
#' for (s in c("maxdepth", "polynomial", "knn")) {
#'   fit <- depth_classifier(x, y, separator = s)
#'   print(mean(predict(fit, test) == y))
#' }
#' fit
depth_classifier <- function(x, labels, method = "spatial", tie_break = "mahalanobis",
                             separator = "knn", max_degree = 3L, folds = 5L, ...) {
  call <- match.call()
  method <- resolve_method(method, call)
  separator <- resolve_separator(separator, call)
  check_count(max_degree, "max_degree", min = 1L, call = call)
  check_count(folds, "folds", min = 2L, call = call)
  if (is.character(tie_break) && identical(tolower(tie_break), "lda")) {
    tie_break <- "lda"
  } else if (!is.null(tie_break)) {
    tie_break <- resolve_method(tie_break, call)
  }
  x <- as_numeric_matrix(x, "x", call)
  check_has_columns(x, "x", call)
  check_complete(x, "x", call, finite = FALSE)
  if (length(labels) != nrow(x) || anyNA(labels)) {
    abort_varnex(sprintf(paste0("`labels` must give a class for each of the %d rows of `x`, ",
                                "without missing values."),
                         nrow(x)), "varnex_error_argument", call)
  }
  labels <- droplevels(as.factor(labels))
  if (nlevels(labels) < 2L) {
    abort_varnex("`labels` must have at least two classes.", "varnex_error_argument", call)
  }
  args <- list(...)
  if (notion_is_random(method)) {
    # One seed for all predictions, so that they repeat.
    args$seed <- if (is.null(args$seed)) floor(stats::runif(1L) * 2^32) else args$seed
    resolve_seed(args$seed, call)
  }
  classes <- split.data.frame(`rownames<-`(x, NULL), labels)
  for (level in names(classes)) {
    what <- sprintf("Class `%s` of `labels`", short_name(level))
    check_rows_for(classes[[level]], method, args, what, call)
    # The pooled covariance of "lda" needs no rows of each class alone.
    if (!is.null(tie_break) && tie_break != "lda") {
      check_rows_for(classes[[level]], tie_break, list(), what, call)
    }
  }
  fit <- structure(list(classes = classes, levels = levels(labels), method = method,
                        tie_break = tie_break, separator = separator, pairs = NULL,
                        args = args, dim = ncol(x), x = x),
                   class = "varnex_classifier")
  # A notion that cannot be computed for some class fails here, at training.
  if (identical(tie_break, "lda")) {
    # The pooled within-class covariance, as linear discriminant analysis.
    means <- do.call(rbind, lapply(classes, colMeans))
    centred <- x - means[as.integer(labels), , drop = FALSE]
    fit$pooled_sigma <- crossprod(centred) / (nrow(x) - length(classes))
  }
  if (!is.null(tie_break)) {
    tie_depths(fit, classes[[1L]][1L, , drop = FALSE])
  }
  if (separator == "maxdepth") {
    class_depths(fit, classes[[1L]][1L, , drop = FALSE], fit$method, fit$args)
  } else {
    dd <- class_depths(fit, x, fit$method, fit$args)
    fit$pairs <- train_pairs(dd, labels, separator, as.integer(max_degree), as.integer(folds))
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
  if (object$separator != "maxdepth") {
    return(predict_pairs(object, newdata, depths))
  }
  best <- apply_max(depths)
  tied <- which(best$ties > 1L)
  if (length(tied) > 0L && !is.null(object$tie_break)) {
    second <- tie_depths(object, newdata[tied, , drop = FALSE])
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
  notion <- tolower(method_label(x$method))
  separator <- if (is.null(x$separator)) "maxdepth" else x$separator
  tie <- if (is.null(x$tie_break)) NULL else if (x$tie_break == "lda")
    "Mahalanobis depth, pooled covariance (LDA)" else
      paste(tolower(method_label(x$tie_break)), "depth")
  if (separator == "maxdepth") {
    cat(sprintf("Maximum-depth classifier, %s depth, %d columns\n", notion, x$dim))
  } else {
    cat(sprintf("DD-plot classifier, %s separator, %s depth, %d columns\n",
                if (separator == "knn") "k-nearest-neighbour" else "polynomial", notion, x$dim))
  }
  cat(sprintf("Classes: %s\n", paste(sprintf("%s (%d)", names(sizes), sizes), collapse = ", ")))
  if (separator == "maxdepth") {
    cat(sprintf("Ties broken by: %s\n", if (is.null(tie)) "first class" else tie))
    return(invisible(x))
  }
  pair_line <- vapply(x$pairs, function(p) {
    rule <- if (separator == "knn") sprintf("k = %d", p$k) else
      sprintf("degree %d%s", p$degree, if (p$swap) " (swapped)" else "")
    sprintf("  %s vs %s: %s, cross-validated error %.3f", x$levels[p$a], x$levels[p$b],
            rule, p$cv_error)
  }, "")
  cat(if (length(x$pairs) > 1L) "Pairwise votes:\n" else "Separator:\n",
      paste0(pair_line, "\n"), sep = "")
  cat(sprintf("Outsiders (depth 0 in both classes) decided by: %s\n",
              if (is.null(tie)) "the separator" else tie))
  invisible(x)
}

# Classes by the pairwise DD-plot separators; rows with missing values give
# NA.
predict_pairs <- function(object, newdata, depths) {
  ok <- which(!is.na(rowSums(depths)))
  dd <- depths[ok, , drop = FALSE]
  outsider <- NULL
  if (!is.null(object$tie_break)) {
    # The tie-break depths, computed once for the rows outside two hulls.
    need <- which(rowSums(dd == 0) >= 2L)
    alt <- matrix(NA_real_, nrow(dd), ncol(dd))
    if (length(need) > 0L) {
      alt[need, ] <- tie_depths(object, newdata[ok[need], , drop = FALSE])
    }
    outsider <- function(rows) alt[rows, , drop = FALSE]
  }
  votes <- vote_pairs(object$pairs, object$separator, dd, outsider)
  # Equal votes go to the deepest of the classes that share them.
  top <- votes == votes[cbind(seq_len(nrow(votes)), max.col(votes, ties.method = "first"))]
  winner <- apply_max(ifelse(top, dd, -Inf))$index
  index <- rep(NA_integer_, nrow(depths))
  index[ok] <- winner
  out <- factor(object$levels[index], levels = object$levels)
  names(out) <- rownames(depths)
  out
}

# Depths of the points by the tie-break notion; "lda" is the Mahalanobis
# depth about each class's mean under the pooled within-class covariance.
tie_depths <- function(fit, points) {
  if (identical(fit$tie_break, "lda")) {
    return(class_depths(fit, points, "mahalanobis", list(sigma = fit$pooled_sigma)))
  }
  class_depths(fit, points, fit$tie_break, list())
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
