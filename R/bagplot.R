#' Bagplot: the bivariate boxplot
#'
#' The bagplot of Rousseeuw, Ruts and Tukey (1999) for two-dimensional
#' data, built on the exact Tukey depth: the *bag* holds the deepest half of
#' the observations, the *fence* is the bag inflated by `factor` about the
#' Tukey median, observations outside the fence are *outliers*, and the
#' *loop* is the convex hull of the observations inside the fence.
#'
#' @section Construction:
#' The depth regions \eqn{D_k} (points of Tukey depth at least \eqn{k/n}) are
#' computed exactly. With \eqn{\#D_k} the number of observations in
#' \eqn{D_k}, let \eqn{k} be the smallest level with
#' \eqn{\#D_k \le \lfloor n/2 \rfloor}; the bag lies between \eqn{D_k} and
#' \eqn{D_{k-1}}: along every ray from the Tukey median its boundary divides
#' the segment between the two regions' boundaries in the proportion
#' \eqn{\lambda = (n/2 - \#D_k) / (\#D_{k-1} - \#D_k)}. When even the
#' innermost region holds more than half of the observations it is the bag.
#' The Tukey median is the centroid of the innermost region (see
#' [depth_median()]). If a region has no interior (e.g. collinear data) the
#' bag is \eqn{D_k} itself.
#'
#' @section Large samples:
#' The exact regions take time of order \eqn{n^2 \log n} and memory bounded
#' by fixed blocks (about 100 MB): some 10 seconds at \eqn{n = 2000}, 80 at
#' \eqn{n = 4000}. Beyond 3000 observations the depths and regions
#' are approximated from 1000 directions at equal angles over half a turn:
#' the depth of an observation is the least of its one-dimensional depths
#' along these directions (never below its exact depth) and each region
#' \eqn{D_k} is the polygon cut out by the half-planes of these directions
#' and their opposites (it holds the exact region), so an observation lies in
#' a region exactly when its approximate depth reaches the region's level.
#' This takes time of order \eqn{n \log n} per direction and memory of
#' order \eqn{n}: about a minute and well under 100 MB at
#' \eqn{n = 100000}. On normal samples of 500 to 3000 points the
#' approximate bag's area is within about 0.2 percent of the exact one and
#' the medians differ by about 0.002 standard deviations; the returned
#' `depth` is then the approximate depth (at most 2 observations above the
#' exact count there).
#'
#' @param data Two-dimensional data: a numeric matrix or a data frame with
#'   two numeric columns, without missing values, with at least three
#'   distinct rows. The bagplot is defined by the Tukey depth, so it takes
#'   no `method` (see "Default notion" in [varnex-package]).
#' @param factor Inflation of the bag about the median that gives the fence
#'   (3 in the original proposal).
#' @param plot Whether to draw the bagplot; `FALSE` only computes it.
#' @param show_fence Whether to draw the fence (dashed).
#' @param col_bag,col_loop Fill colours of the bag and the loop.
#' @param col_median,col_outlier Colours of the median and the outliers.
#' @param pch,cex Symbol and size of the observations (outliers are drawn
#'   as stars).
#' @param xlab,ylab,main Axis labels and title; by default the column names.
#' @return Invisibly, an object of class `"varnex_bagplot"`: a list with
#'   `median` (the Tukey median), `bag`, `fence` and `loop` (polygons:
#'   matrices with one vertex per row), `outliers` (the row numbers of the
#'   outliers, named by the naming rule of [depth()]) and `depth` (the exact
#'   Tukey depth of every observation, a depth result whose [provenance()]
#'   says which; beyond 3000 observations its approximation, see "Large
#'   samples"). The attributes `"data"`,
#'   `"factor"` and `"exact"` keep what `plot()` and `print()` need.
#' @family plots
#' @family tools
#' @export
#' @examples
#' b <- bagplot(faithful)
#' b
#' plot(b, show_fence = TRUE, main = "Old Faithful")
#' set.seed(1)
#' x <- rbind(matrix(rnorm(200), ncol = 2), c(6, 6), c(-5, 4))
#' bagplot(x)$outliers
bagplot <- function(data, factor = 3, plot = TRUE, show_fence = FALSE,
                    col_bag = "#6A8EC4", col_loop = "#C9D7EE", col_median = "#B2182B",
                    col_outlier = "#D55E00", pch = 16, cex = 0.6,
                    xlab = NULL, ylab = NULL, main = "Bagplot") {
  call <- match.call()
  x <- check_bagplot_args(data, factor, plot, call)
  b <- with_ordinary_scale(unname(x), function(v) bagplot_parts(v, factor),
                           c("median", "bag", "fence", "loop"))
  names(b$outliers) <- result_names(rownames(x))[b$outliers]
  exact <- nrow(x) <= region_exact_max_n
  # Beyond the exact regions every observation sees the same fan of
  # directions, whose depths never fall below the exact ones.
  b$depth <- if (exact) {
    new_depth_result(b$depth, "tukey", "exact")
  } else {
    new_depth_result(b$depth, "tukey", "shared", draws = region_directions)
  }
  b <- structure(b, data = x, factor = factor, exact = exact, class = "varnex_bagplot")
  if (plot) {
    plot(b, show_fence = show_fence, col_bag = col_bag, col_loop = col_loop,
         col_median = col_median, col_outlier = col_outlier, pch = pch, cex = cex,
         xlab = xlab, ylab = ylab, main = main)
  }
  invisible(b)
}

# The checks of bagplot(); returns the data as a matrix.
check_bagplot_args <- function(data, factor, plot, call) {
  x <- as_numeric_matrix(data, "data", call)
  if (ncol(x) != 2L) {
    abort_varnex(sprintf("`data` must have exactly 2 columns for a bagplot, not %d.", ncol(x)),
                 "varnex_error_dimension", call)
  }
  if (anyNA(x) || any(!is.finite(x))) {
    abort_varnex("`data` contains missing or infinite values; remove those rows first.",
                 "varnex_error_missing", call)
  }
  if (nrow(unique(x)) < 3L) {
    abort_varnex("`data` must have at least three distinct rows for a bagplot.",
                 "varnex_error_argument", call)
  }
  if (!is.numeric(factor) || length(factor) != 1L || is.na(factor) || factor < 1) {
    abort_varnex("`factor` must be a single number of at least 1.", "varnex_error_argument", call)
  }
  if (!is.logical(plot) || length(plot) != 1L || is.na(plot)) {
    abort_varnex("`plot` must be TRUE or FALSE.", "varnex_error_argument", call)
  }
  x
}

#' @describeIn bagplot Draws a computed bagplot, with other colours or
#'   labels if wished.
#' @param x A result of `bagplot()`.
#' @param ... Ignored.
#' @method plot varnex_bagplot
#' @export
plot.varnex_bagplot <- function(x, show_fence = FALSE, col_bag = "#6A8EC4",
                                col_loop = "#C9D7EE", col_median = "#B2182B",
                                col_outlier = "#D55E00", pch = 16, cex = 0.6, xlab = NULL,
                                ylab = NULL, main = "Bagplot", ...) {
  data <- attr(x, "data", exact = TRUE)
  labels <- axis_labels(data, xlab, ylab)
  draw_bagplot(data, x, show_fence, col_bag, col_loop, col_median, col_outlier, pch, cex,
               labels$x, labels$y, main)
  invisible(x)
}

#' @describeIn bagplot Says how many observations lie in the bag, in the
#'   loop and outside the fence, and where the median is.
#' @export
print.varnex_bagplot <- function(x, ...) {
  data <- attr(x, "data", exact = TRUE)
  n <- nrow(data)
  in_bag <- sum(in_star_polygon(unname(data), x$bag, x$median))
  how <- if (isTRUE(attr(x, "exact", exact = TRUE))) "exact" else "approximate"
  cat(sprintf("Bagplot of %d observations (%s Tukey depth), fence factor %s\n", n, how,
              format(attr(x, "factor", exact = TRUE))))
  cat("Tukey median: ", paste(format(x$median), collapse = " "), "\n", sep = "")
  cat(sprintf("In the bag: %d observations; inside the fence: %d; outliers: %d\n", in_bag,
              n - length(x$outliers), length(x$outliers)))
  if (length(x$outliers) > 0L) {
    rows <- if (is.null(names(x$outliers))) x$outliers else names(x$outliers)
    shown <- utils::head(rows, 10L)
    more <- if (length(x$outliers) > 10L) ", ..." else ""
    cat("Outliers: ", paste(shown, collapse = ", "), more, "\n", sep = "")
  }
  invisible(x)
}

# The bagplot's pieces for an unnamed n x 2 matrix, from the exact regions
# or their approximation for large samples.
bagplot_parts <- function(x, factor, exact = nrow(x) <= region_exact_max_n) {
  n <- nrow(x)
  counts <- if (exact) tukey_counts_2d(x) else tukey_counts_fan(x)
  top <- max(counts)
  inner <- if (exact) {
    tukey_innermost_2d(x, counts)$region
  } else {
    tukey_innermost_fan(x, top, x[which.max(counts), , drop = FALSE])$region
  }
  centre <- polygon_centroid(inner)
  sizes <- rev(cumsum(rev(tabulate(counts, top))))  # observations in D_1, ..., D_top
  k <- which(sizes <= floor(n / 2))
  bag <- if (length(k) == 0L) {
    inner
  } else {
    k <- k[1L]
    lambda <- (n / 2 - sizes[k]) / (sizes[k - 1L] - sizes[k])
    if (exact) {
      within <- tukey_region_2d(x, k, counts)
      outside <- tukey_region_2d(x, k - 1L, counts)
    } else {
      regions <- tukey_regions_fan(x, c(k, k - 1L))
      within <- regions[[1L]]
      outside <- regions[[2L]]
    }
    interpolate_regions(within, outside, centre, lambda)
  }
  fence <- sweep(sweep(bag, 2L, centre) * factor, 2L, centre, "+")
  inside <- in_star_polygon(x, fence, centre)
  list(median = centre, bag = bag, fence = fence,
       loop = hull_polygon(x[inside, , drop = FALSE]),
       outliers = which(!inside), depth = counts / n)
}

# The polygon between two nested convex regions around `centre`: along the
# ray through every vertex of either, the point dividing the two boundaries
# in the proportion lambda. Regions without interior give the inner one.
interpolate_regions <- function(inner, outer, centre, lambda) {
  if (nrow(inner) < 3L || nrow(outer) < 3L) {
    return(inner)
  }
  rel <- rbind(sweep(inner, 2L, centre), sweep(outer, 2L, centre))
  theta <- sort(unique(atan2(rel[, 2L], rel[, 1L])))
  r_in <- polygon_radius(inner, centre, theta)
  r_out <- polygon_radius(outer, centre, theta)
  if (anyNA(r_in) || anyNA(r_out)) {
    return(inner)
  }
  r <- r_in + lambda * (r_out - r_in)
  cbind(centre[1L] + r * cos(theta), centre[2L] + r * sin(theta))
}

# Distance from `centre` to the boundary of the polygon p, star-shaped
# about the centre, along the directions theta: the ray meets the edge
# between the two vertices whose angles enclose theta.
polygon_radius <- function(p, centre, theta) {
  rel <- sweep(p, 2L, centre)
  phi <- atan2(rel[, 2L], rel[, 1L])
  o <- order(phi)
  rel <- rel[o, , drop = FALSE]
  phi <- phi[o]
  m <- nrow(rel)
  j <- findInterval(theta, phi)
  j[j == 0L] <- m
  v <- rel[j, , drop = FALSE]
  w <- rel[ifelse(j == m, 1L, j + 1L), , drop = FALSE]
  e <- w - v
  ux <- cos(theta)
  uy <- sin(theta)
  denom <- ux * e[, 2L] - uy * e[, 1L]
  r <- (v[, 1L] * e[, 2L] - v[, 2L] * e[, 1L]) / denom
  r[!is.finite(r) | r < 0] <- NA
  r
}

# Whether the points lie in the polygon p, star-shaped about `centre`
# (closed, with a relative tolerance); a segment or a point for regions
# without interior.
in_star_polygon <- function(x, p, centre) {
  if (nrow(p) < 3L) {
    return(on_segment(x, p))
  }
  rel <- sweep(x, 2L, centre)
  dist <- sqrt(rowSums(rel^2))
  r <- polygon_radius(p, centre, atan2(rel[, 2L], rel[, 1L]))
  tol <- 1e-12 * max(abs(p), abs(x))
  dist <= tol | (!is.na(r) & dist <= r + tol)
}

on_segment <- function(x, p, tol = NULL) {
  a <- p[1L, ]
  b <- p[nrow(p), ]
  e <- b - a
  rel <- sweep(x, 2L, a)
  if (is.null(tol)) {
    tol <- 1e-12 * max(abs(p), abs(x), 1)
  }
  len2 <- sum(e^2)
  if (len2 == 0) {
    return(sqrt(rowSums(rel^2)) <= tol)
  }
  t <- drop(rel %*% e) / len2
  off <- abs(rel[, 1L] * e[2L] - rel[, 2L] * e[1L]) / sqrt(len2)
  off <= tol & t >= -tol & t <= 1 + tol
}

draw_bagplot <- function(x, b, show_fence, col_bag, col_loop, col_median, col_outlier,
                         pch, cex, xlab, ylab, main) {
  graphics::plot(x[, 1L], x[, 2L], type = "n", xlab = xlab, ylab = ylab, main = main)
  graphics::polygon(b$loop[, 1L], b$loop[, 2L], col = col_loop, border = "grey45")
  graphics::polygon(b$bag[, 1L], b$bag[, 2L], col = col_bag, border = "grey25")
  if (show_fence) {
    graphics::polygon(b$fence[, 1L], b$fence[, 2L], border = "grey45", lty = 2)
  }
  keep <- setdiff(seq_len(nrow(x)), b$outliers)
  graphics::points(x[keep, 1L], x[keep, 2L], pch = pch, cex = cex)
  if (length(b$outliers) > 0L) {
    graphics::points(x[b$outliers, 1L], x[b$outliers, 2L], pch = 8, col = col_outlier)
  }
  graphics::points(b$median[1L], b$median[2L], pch = 23, bg = col_median, col = "white",
                   cex = 1.6)
}
