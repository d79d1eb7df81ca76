#' Depth contours of a two-dimensional data set
#'
#' Evaluates a depth of `data` over a regular grid that covers the data and
#' draws it as filled contours, darker where the depth is higher, with the
#' observations on top. Any of the five notions of [depth()] can be drawn.
#' Where the depth is zero (outside the convex hull of the data, for the
#' Tukey and the simplicial depth) the plot is left unfilled.
#'
#' The grid spans the range of each column widened by 10% on both sides. Its
#' points are evaluated like any other query points, so the Monte Carlo
#' notions take `seed` and their other arguments through `...`, and a long
#' evaluation shows progress and can be interrupted (see [varnex_options]).
#' A grid of `grid^2` points can take a while for the Monte Carlo notions on
#' large data; a coarse grid (20-30) gives a quick first look.
#'
#' The Tukey and the simplicial depth of two-dimensional data are exact by
#' default (see the argument `exact` of [depth_tukey()]), so their contours
#' are the exact depth regions, smooth polygons free of Monte Carlo noise
#' and costing no more than the estimate; pass `exact = FALSE` through `...`
#' to draw the Monte Carlo estimate instead.
#'
#' @param data The two-dimensional data cloud: a numeric matrix or a data
#'   frame with two numeric columns.
#' @param method The depth notion, as in [depth()]; the Tukey depth by
#'   default (see "Default notion" in [varnex-package]).
#' @param ... Further arguments for the depth function of `method`, such as
#'   `seed` or `exact`.
#' @param grid Number of grid points along each axis: one whole number, or
#'   two for the horizontal and the vertical axis (each at least 2).
#' @param nlevels Approximate number of contour levels.
#' @param col Fill colours from the lowest to the highest level; by default a
#'   sequential palette from [grDevices::hcl.colors()].
#' @param points Whether to draw the observations on top.
#' @param pch,cex Symbol and size of the observations.
#' @param xlab,ylab,main Axis labels and title; by default the column names
#'   and the name of the notion.
#' @return Invisibly, an object of class `"varnex_contour"`: a list with the
#'   grid coordinates `x` and `y`, the matrix `z` of depth values (`z[i, j]`
#'   is the depth of the point `(x[i], y[j])`), the contour `levels` and the
#'   `method`, ready for [graphics::contour()] or [graphics::image()]. It
#'   keeps the data as the attribute `"data"`, so that `plot()` draws it
#'   again and `print()` summarises it.
#' @family plots
#' @export
#' @examples
#' g <- depth_contour(faithful, method = "mahalanobis", grid = 30)
#' g
#' plot(g, col = grDevices::gray.colors(10, rev = TRUE), points = FALSE)
#' # Monte Carlo notions take their arguments through `...`
#' depth_contour(faithful, method = "projection", grid = 12, seed = 1)
depth_contour <- function(data,
                          method = c("tukey", "projection", "simplicial", "spatial",
                                     "mahalanobis"),
                          ..., grid = 50, nlevels = 10, col = NULL, points = TRUE,
                          pch = 20, cex = 0.6, xlab = NULL, ylab = NULL, main = NULL) {
  call <- match.call()
  method <- resolve_method(method, call)
  args <- check_contour_args(data, method, list(...), grid, nlevels, call)
  check_graphics(list(col = col, pch = pch, cex = cex, xlab = xlab, ylab = ylab,
                      main = main, points = points), call)
  contour <- contour_surface(args$data, args$grid, args$nlevels, method, ...)
  draw_contour(contour, col = col, points = points, pch = pch, cex = cex, xlab = xlab,
               ylab = ylab, main = main)
  invisible(contour)
}

# The checks of depth_contour(), in the order its messages promise: the
# data, then the grid, then the number of levels. Returns the data as a
# matrix, the grid as two counts and the number of levels.
check_contour_args <- function(data, method, dots, grid, nlevels, call) {
  data <- check_contour_data(data, method, dots, call)
  # A grid finer than a screen's pixels or more levels than colours can show
  # only cost time and memory (grid^2 query points).
  if (!is.numeric(grid) || !length(grid) %in% 1:2 || anyNA(grid) ||
      any(grid != trunc(grid)) || any(grid < 2) || any(grid > max_plot_size)) {
    abort_varnex(sprintf("`grid` must be one or two whole numbers between 2 and %d.",
                         max_plot_size), "varnex_error_argument", call)
  }
  nlevels <- check_count(nlevels, "nlevels", min = 1, call = call)
  if (nlevels > max_plot_size) {
    abort_varnex(sprintf("`nlevels` must be at most %d.", max_plot_size),
                 "varnex_error_argument", call)
  }
  list(data = data, grid = rep_len(as.integer(grid), 2L), nlevels = nlevels)
}

check_contour_data <- function(data, method, dots, call) {
  data <- as_numeric_matrix(data, "data", call)
  if (ncol(data) != 2L) {
    abort_varnex(sprintf("`data` must have exactly 2 columns for a contour plot, not %d.",
                         ncol(data)), "varnex_error_dimension", call)
  }
  check_complete(data, "data", call)
  if (nrow(data) == 0L) {
    abort_varnex("`data` has no rows.", "varnex_error_dimension", call)
  }
  check_rows_for(data, method, dots, "`data`", call)
  if (any(is.infinite(apply(data, 2L, max) - apply(data, 2L, min)))) {
    abort_varnex(paste0("A column of `data` spans more than the largest double; ",
                        "a contour plot needs ranges it can draw, so rescale the data first."),
                 "varnex_error_value", call)
  }
  data
}

# The depth over a grid spanning the data widened by 10% on each side, and
# its contour levels, as a "varnex_contour" object.
contour_surface <- function(data, grid, nlevels, method, ...) {
  axis_points <- function(v, k) {
    r <- range(v)
    pad <- if (diff(r) > 0) 0.1 * diff(r) else 1
    seq(r[1L] - pad, r[2L] + pad, length.out = k)
  }
  gx <- axis_points(data[, 1L], grid[1L])
  gy <- axis_points(data[, 2L], grid[2L])
  query <- cbind(rep(gx, times = length(gy)), rep(gy, each = length(gx)))
  d <- depth(query, data, method = method, ...)
  z <- matrix(d, nrow = length(gx), ncol = length(gy))
  record <- if (inherits(d, "varnex_depth")) provenance(d)
  structure(list(x = gx, y = gy, z = z, levels = contour_levels(z, nlevels), method = method),
            data = data, provenance = record, class = "varnex_contour")
}

contour_levels <- function(z, nlevels) {
  top <- max(z, na.rm = TRUE)
  levels <- pretty(c(0, top), nlevels)
  # Zero depth (outside the data's hull for Tukey and simplicial depth) is
  # left unfilled, so the hull stands out from merely shallow regions.
  if (any(z <= 0, na.rm = TRUE) && any(z > 0, na.rm = TRUE)) {
    levels[1L] <- min(z[z > 0], levels[2L], na.rm = TRUE) / 2
  }
  levels
}

# Labels of a two-column picture: the column names unless given.
axis_labels <- function(data, xlab, ylab) {
  names <- colnames(data)
  if (is.null(xlab)) xlab <- if (is.null(names)) "x" else names[1L]
  if (is.null(ylab)) ylab <- if (is.null(names)) "y" else names[2L]
  list(x = xlab, y = ylab)
}

draw_contour <- function(g, col, points, pch, cex, xlab, ylab, main) {
  data <- attr(g, "data", exact = TRUE)
  levels <- g$levels
  if (is.null(col)) {
    col <- grDevices::hcl.colors(length(levels) - 1L, "YlOrRd", rev = TRUE)
  }
  col <- rep_len(col, length(levels) - 1L)
  labels <- axis_labels(data, xlab, ylab)
  if (is.null(main)) main <- paste(method_label(g$method), "depth")

  graphics::plot.new()
  graphics::plot.window(range(g$x), range(g$y), xaxs = "i", yaxs = "i")
  graphics::.filled.contour(g$x, g$y, g$z, levels, col)
  graphics::contour(g$x, g$y, g$z, levels = levels, add = TRUE, drawlabels = FALSE,
                    col = grDevices::adjustcolor("black", 0.3), lwd = 0.5)
  if (points && !is.null(data)) {
    graphics::points(data[, 1L], data[, 2L], pch = pch, cex = cex)
  }
  graphics::box()
  graphics::axis(1)
  graphics::axis(2)
  graphics::title(main = main, xlab = labels$x, ylab = labels$y)
}

#' @describeIn depth_contour Draws the contours again, with other colours,
#'   symbols or labels if wished.
#' @param x A result of `depth_contour()`.
#' @method plot varnex_contour
#' @export
plot.varnex_contour <- function(x, col = NULL, points = TRUE, pch = 20, cex = 0.6,
                                xlab = NULL, ylab = NULL, main = NULL, ...) {
  check_graphics(list(col = col, pch = pch, cex = cex, xlab = xlab, ylab = ylab,
                      main = main, points = points), match.call())
  draw_contour(x, col = col, points = points, pch = pch, cex = cex, xlab = xlab,
               ylab = ylab, main = main)
  invisible(x)
}

#' @describeIn depth_contour Says what was drawn: the notion, the grid, the
#'   range of the levels and how the depths were computed.
#' @export
print.varnex_contour <- function(x, ...) {
  cat(sprintf("%s depth contours of %d observations over a %d x %d grid\n",
              method_label(x$method), nrow(attr(x, "data", exact = TRUE)), length(x$x),
              length(x$y)))
  cat(sprintf("x from %s to %s, y from %s to %s\n", format(min(x$x)), format(max(x$x)),
              format(min(x$y)), format(max(x$y))))
  cat(sprintf("%d levels from %s to %s; deepest grid point %s\n", length(x$levels),
              format(min(x$levels)), format(max(x$levels)), format(max(x$z, na.rm = TRUE))))
  record <- attr(x, "provenance", exact = TRUE)
  if (!is.null(record)) cat(provenance_text(record), "\n", sep = "")
  invisible(x)
}

#' DD-plot of two samples
#'
#' The depth-versus-depth plot of Liu, Parelius and Singh (1999): every
#' observation of the pooled sample is drawn at its depth with respect to
#' sample `x` (horizontal) and with respect to sample `y` (vertical). When the
#' two samples come from the same distribution the points gather along the
#' diagonal; a difference in location, scale or shape bends them away from it.
#'
#' @param x,y The two samples, with the same number of columns: numeric
#'   matrices, data frames of numeric columns, or numeric vectors for
#'   univariate samples.
#' @param method The depth notion, as in [depth()]; the spatial depth by
#'   default (see "Default notion" in [varnex-package]).
#' @param ... Further arguments for the depth function of `method`, such as
#'   `seed`.
#' @param col,pch Colours and symbols of the points of `x` and of `y`
#'   (recycled to length 2).
#' @param xlab,ylab,main Axis labels and title.
#' @return Invisibly, a data frame with one row per pooled observation (first
#'   the rows of `x`, then those of `y`): `depth_x` and `depth_y`, its depths
#'   with respect to `x` and to `y`, and `sample`, a factor with levels `"x"`
#'   and `"y"` telling where it came from.
#' @family plots
#' @export
#' @examples
#' setosa <- iris[iris$Species == "setosa", 1:4]
#' versicolor <- iris[iris$Species == "versicolor", 1:4]
#' dd <- dd_plot(setosa, versicolor, method = "spatial")
#' head(dd)
#' # two samples of one distribution stay near the diagonal
#' dd_plot(setosa[1:25, ], setosa[26:50, ], method = "mahalanobis")
dd_plot <- function(x, y, method = "spatial",
                    ..., col = c("#0072B2", "#D55E00"), pch = c(19, 17),
                    xlab = "depth w.r.t. x", ylab = "depth w.r.t. y", main = NULL) {
  call <- match.call()
  method <- resolve_method(method, call)
  x <- as_numeric_matrix(x, "x", call)
  y <- as_numeric_matrix(y, "y", call)
  if (ncol(x) != ncol(y)) {
    abort_varnex(sprintf(paste0("`x` has %d columns but `y` has %d; ",
                                "both samples must have the same dimension."),
                         ncol(x), ncol(y)), "varnex_error_dimension", call)
  }
  check_has_columns(x, "x", call)
  if (nrow(x) == 0L || nrow(y) == 0L) {
    abort_varnex("Both samples need at least one row.", "varnex_error_dimension", call)
  }
  check_rows_for(x, method, list(...), "`x`", call)
  check_rows_for(y, method, list(...), "`y`", call)
  # Every pooled point is evaluated twice and drawn: beyond a million the
  # picture shows nothing more and the depths take hours.
  if (nrow(x) + nrow(y) > max_dd_points) {
    abort_varnex(sprintf("`x` and `y` have %.0f rows together; a DD-plot takes at most %.0f.",
                         as.double(nrow(x)) + nrow(y), max_dd_points),
                 "varnex_error_argument", call)
  }
  check_graphics(list(col = col, pch = pch, xlab = xlab, ylab = ylab, main = main), call,
                 is_dd = TRUE)
  pooled <- rbind(unname(x), unname(y))
  dx <- depth(pooled, unname(x), method = method, ...)
  dy <- depth(pooled, unname(y), method = method, ...)
  sample <- factor(rep(c("x", "y"), c(nrow(x), nrow(y))), levels = c("x", "y"))
  col <- rep_len(col, 2L)
  pch <- rep_len(pch, 2L)
  if (is.null(main)) main <- paste("DD-plot,", tolower(method_label(method)), "depth")

  lim <- c(0, max(c(dx, dy), na.rm = TRUE))
  graphics::plot(dx, dy, xlim = lim, ylim = lim, col = col[sample], pch = pch[sample],
                 xlab = xlab, ylab = ylab, main = main)
  graphics::abline(0, 1, lty = 2, col = "grey40")
  graphics::legend("topleft", legend = c("x", "y"), col = col, pch = pch, bty = "n")
  invisible(data.frame(depth_x = dx, depth_y = dy, sample = sample))
}

method_label <- function(method) notion_info(method, "label")

# Largest grid (per axis) and number of levels of a contour plot.
max_plot_size <- 1000L

# Largest pooled sample of a DD-plot.
max_dd_points <- 1e6

# The graphical arguments of the plots, checked before any depth is
# computed: colours, symbols and sizes as graphics takes them, labels as
# NULL, text or expressions. A DD-plot needs actual colours for its two
# samples.
check_graphics <- function(args, call = NULL, is_dd = FALSE) {
  kinds <- graphics_kinds
  if (is_dd) kinds[["col"]] <- "colours"
  for (arg in names(args)) {
    check <- graphics_checks[[kinds[[arg]]]]
    if (!isTRUE(check$ok(args[[arg]]))) {
      abort_varnex(sprintf("`%s` must be %s.", arg, check$want), "varnex_error_argument",
                   call)
    }
  }
  invisible(NULL)
}

graphics_kinds <- c(col = "col", pch = "pch", cex = "cex", xlab = "label", ylab = "label",
                    main = "label", points = "points")

# Per kind of graphical argument: the test and what the message asks for.
graphics_checks <- list(
  col = list(ok = function(v) is.null(v) || colours_ok(v),
             want = "NULL or colours that grDevices::col2rgb() knows"),
  colours = list(ok = function(v) colours_ok(v),
                 want = "colours that grDevices::col2rgb() knows"),
  pch = list(ok = function(v) symbols_ok(v), want = "symbol numbers (0 to 10000) or characters"),
  cex = list(ok = function(v) {
    is.numeric(v) && !is.object(v) && length(v) >= 1L && all(is.finite(v) & v >= 0)
  }, want = "non-negative finite numbers"),
  label = list(ok = function(v) {
    is.null(v) || is.expression(v) || (is.character(v) && length(v) <= 1L) || is.call(v)
  }, want = "NULL, one string or an expression"),
  points = list(ok = function(v) is.logical(v) && length(v) == 1L && !is.na(v),
                want = "TRUE or FALSE")
)

symbols_ok <- function(v) {
  (is.character(v) || (is.numeric(v) && !is.object(v))) && length(v) >= 1L && !anyNA(v) &&
    (is.character(v) || all(is.finite(v) & v >= 0 & v <= 1e4))
}

# Colours as graphics takes them: names or codes, palette numbers, or NA
# (transparent), that grDevices::col2rgb() knows.
colours_ok <- function(v) {
  colour_kind_ok(v) && length(v) >= 1L &&
    (!is.numeric(v) || all(is.na(v) | (v >= 0 & v <= .Machine$integer.max))) &&
    !inherits(tryCatch(grDevices::col2rgb(v), error = identity), "error")
}

colour_kind_ok <- function(v) {
  is.character(v) || (is.numeric(v) && !is.object(v)) || (is.logical(v) && all(is.na(v)))
}
