#' Depth median: the deepest location of a sample
#'
#' The point of greatest depth with respect to `data`, for any notion of
#' [depth()]: a multivariate median.
#'
#' @section Computation:
#' * Mahalanobis depth: the centre `mu` (the column means unless `mu` is
#'   given through `...`), where the depth is 1.
#' * Spatial depth: the spatial median (the point minimising the sum of
#'   Euclidean distances to the observations, where the mean unit vector
#'   vanishes), by Weiszfeld's iteration with the modification of Vardi and
#'   Zhang (2000) for iterates that land on an observation, to a relative
#'   precision of about `1e-10`.
#' * Tukey depth in two dimensions (exact depth, the default there): the
#'   Tukey median, the centroid of the innermost depth region (the points of
#'   greatest depth anywhere in the plane, which may exceed the depth of
#'   every observation), formed exactly from the half-planes bounded by
#'   lines through two observations. For a region without interior (a
#'   segment or a point) the centroid is the mean of its end points. Beyond
#'   3000 observations the regions are approximated from 1000 directions,
#'   as described in [bagplot()] (section "Large samples").
#' * Tukey depth otherwise, and projection depth: the mean of the
#'   observations of greatest depth. The depth regions of these notions are
#'   convex, so this point is at least as deep as those observations.
#' * Simplicial depth: the deepest observation (the first of several equally
#'   deep ones); its depth regions need not be convex.
#' * One column: the ordinary median for every notion but the Mahalanobis
#'   depth (the mean).
#'
#' @param data The sample: a numeric matrix or a data frame of numeric
#'   columns, without missing values.
#' @param method The depth notion, as in [depth()]; the spatial depth by
#'   default (see "Default notion" in [varnex-package]).
#' @param ... Further arguments for the depth function of `method`, such as
#'   `seed`, `exact` or `mu`.
#' @return A numeric vector of class `"varnex_median"` and length
#'   `ncol(data)`, named by the columns of `data`, with the attributes
#'   `"depth"` (its depth within `data`), `"method"` and `"engine"` (how the
#'   centre was found: `"exact"`, or the engine of the depths it was chosen
#'   by, as in [provenance()]). Arithmetic on it gives plain numbers;
#'   [as.vector()] gives the plain centre.
#' @family tools
#' @export
#' @examples
#' depth_median(faithful)                     # spatial median
#' depth_median(faithful, method = "tukey")   # exact Tukey median
#' m <- depth_median(iris[, 1:4], method = "projection", seed = 1)
#' m
#' plot(m, iris[, 1:4])
depth_median <- function(data, method = "spatial", ...) {
  call <- match.call()
  method <- resolve_method(method, call)
  data <- as_numeric_matrix(data, "data", call)
  check_has_columns(data, "data", call)
  check_complete(data, "data", call)
  if (nrow(data) < 1L) {
    abort_varnex("`data` must have at least one row.", "varnex_error_argument", call)
  }
  args <- list(...)
  found <- median_centre(data, method, args, call)
  centre <- as.double(found$centre)
  names(centre) <- colnames(data)
  depth_here <- do.call(depth, c(list(rbind(centre), data, method = method), args))
  new_depth_median(centre, as.double(depth_here), method, found$engine)
}

# The centre and the engine that found it: the closed forms and Weiszfeld's
# iteration are exact, so are the exact Tukey regions of the plane (beyond
# region_exact_max_n observations they come from a fixed fan of directions
# shared by all points); otherwise the centre is the mean of the deepest
# observations by depth(), and its engine is that of those depths.
median_centre <- function(data, method, args, call = NULL) {
  d <- ncol(data)
  exact <- function(centre) list(centre = centre, engine = "exact")
  if (method == "mahalanobis") {
    return(exact(if (is.null(args$mu)) colMeans(data) else as.double(args$mu)))
  }
  if (d == 1L) {
    return(exact(stats::median(data[, 1L])))
  }
  if (method == "spatial") {
    return(exact(with_ordinary_scale(data, spatial_median)))
  }
  if (method == "tukey" && d == 2L && exact_region_median(data, args, call)) {
    return(list(centre = with_ordinary_scale(unname(data), tukey_median_2d),
                engine = if (nrow(data) <= region_exact_max_n) "exact" else "shared"))
  }
  depths <- do.call(depth, c(list(unname(data), unname(data), method = method), args))
  deepest <- which(depths == max(depths))
  if (method == "simplicial") deepest <- deepest[1L]
  engine <- attr(depths, "engine", exact = TRUE)
  list(centre = colMeans(data[deepest, , drop = FALSE]),
       engine = if (is.null(engine)) NA_character_ else engine)
}

new_depth_median <- function(centre, depth, method, engine) {
  structure(centre, depth = depth, method = method, engine = engine, class = "varnex_median")
}

#' @describeIn depth_median Prints the centre as a named vector, then its
#'   notion, its depth and how it was found.
#' @param x A result of `depth_median()`.
#' @export
print.varnex_median <- function(x, ...) {
  print(strip_depth(x), ...)
  engine <- attr(x, "engine", exact = TRUE)
  method <- attr(x, "method", exact = TRUE)
  how <- if (identical(engine, "exact")) "exact" else if (is.na(engine)) "" else
    paste0("estimate (", engine_phrase(engine, method), ")")
  cat(sprintf("# %s median, depth %s within the sample%s\n",
              method_label(method),
              format(attr(x, "depth", exact = TRUE), digits = 4),
              if (nzchar(how)) paste0(", ", how) else ""))
  invisible(x)
}

#' @describeIn depth_median Draws the sample with the median marked: a strip
#'   chart for one column, a scatter plot for two, a scatter plot matrix for
#'   more.
#' @param data For `plot()`, the sample the median was computed from.
#' @param col,pch Colours and symbols of the observations and the median
#'   (recycled to length 2).
#' @method plot varnex_median
#' @export
plot.varnex_median <- function(x, data, col = c("grey40", "#B2182B"), pch = c(20, 23),
                               ...) {
  call <- match.call()
  data <- as_numeric_matrix(data, "data", call)
  if (ncol(data) != length(x)) {
    abort_varnex(sprintf("`data` must have the %d columns of the median, not %d.",
                         length(x), ncol(data)), "varnex_error_dimension", call)
  }
  check_graphics(list(col = col, pch = pch), call, is_dd = TRUE)
  col <- rep_len(col, 2L)
  pch <- rep_len(pch, 2L)
  centre <- strip_depth(x)
  if (ncol(data) == 1L) {
    graphics::stripchart(data[, 1L], method = "jitter", pch = pch[1L], col = col[1L], ...)
    graphics::abline(v = centre, col = col[2L], lwd = 2)
    return(invisible(x))
  }
  pooled <- rbind(data, centre)
  own <- rep(1:2, c(nrow(data), 1L))
  if (ncol(data) == 2L) {
    labels <- axis_labels(data, NULL, NULL)
    graphics::plot(pooled, col = col[own], pch = pch[own], bg = col[own], xlab = labels$x,
                   ylab = labels$y, ...)
  } else {
    graphics::pairs(pooled, col = col[own], pch = pch[own], bg = col[own], ...)
  }
  invisible(x)
}

# Whether the Tukey median of two-dimensional data is the centroid of the
# innermost depth region: when `exact` chooses the exact engine (the
# regions are exact whatever `directions` or `search` say).
exact_region_median <- function(data, args, call = NULL) {
  choose_engine("tukey", list(data = data, x = data), args$exact, call = call)$id == "exact"
}

# Tukey median of two-dimensional data: the centroid of the innermost
# region, the region of the greatest depth anywhere in the plane.
tukey_median_2d <- function(data, exact = nrow(data) <= region_exact_max_n) {
  if (!exact) {
    counts <- tukey_counts_fan(data)
    deepest <- data[which.max(counts), , drop = FALSE]
    return(polygon_centroid(tukey_innermost_fan(data, max(counts), deepest)$region))
  }
  polygon_centroid(tukey_innermost_2d(data, tukey_counts_2d(data))$region)
}

# Exact Tukey depth of the observations, as whole counts.
tukey_counts_2d <- function(data) {
  round(depth_tukey(data, data, exact = TRUE) * nrow(data))
}

# Weiszfeld's iteration for the spatial median, with Vardi and Zhang's step
# at an observation: the iterate moves off the observation only if the pull
# of the others outweighs the observation's own weight. A loop over
# iterations; each is vectorised over the observations.
spatial_median <- function(data) {
  y <- apply(data, 2L, stats::median)
  scale <- max(abs(data), 1e-300)
  for (iteration in seq_len(1000L)) {
    diff <- data - rep(y, each = nrow(data))
    dist <- sqrt(rowSums(diff^2))
    here <- dist <= 1e-12 * scale
    w <- ifelse(here, 0, 1 / dist)
    if (sum(w) == 0) {
      break
    }
    towards <- colSums(data * w) / sum(w)
    eta <- sum(here)
    if (eta > 0) {
      pull <- sqrt(sum(colSums(diff * w)^2))
      gamma <- if (pull > 0) min(1, eta / pull) else 1
      step <- (1 - gamma) * towards + gamma * y
    } else {
      step <- towards
    }
    moved <- sqrt(sum((step - y)^2))
    y <- step
    if (moved <= 1e-12 * scale) {
      break
    }
  }
  y
}
