# Tukey depth regions of large two-dimensional samples, from a fixed fan of
# directions. D_k, the points of depth at least k/n, is the intersection over
# all directions u of {p : u'p <= the k-th largest of u'X}. Taking the
# region_directions directions at equal angles (each with its opposite)
# gives a convex polygon holding D_k, and the depth of an observation from
# the same directions is the least of its one-dimensional depths: an upper
# bound of its Tukey depth, and an observation has approximate depth at
# least k exactly when it lies in the approximate D_k. Memory is a few
# vectors of length n; time is about 2 * region_directions sorts of n
# projections.

# Largest sample whose regions are formed exactly, from the lines through
# two observations: that takes time of order n^2 log n (some 40 seconds at
# this size) where the approximation takes n log n.
region_exact_max_n <- 3000L

# Directions of the approximation over half a turn; with their opposites
# the normals of the bounding half-planes are 2 * region_directions equally
# spaced angles.
region_directions <- 1000L

# Unit vectors at region_directions equal angles over half a turn, one per
# column.
fan_directions <- function() {
  theta <- pi * (seq_len(region_directions) - 1) / region_directions
  rbind(cos(theta), sin(theta))
}

# Approximate depth counts of the observations: for each direction, the
# fewer of the observations at or beyond each one on either side, and the
# least of these over the directions.
tukey_counts_fan <- function(data) {
  u <- fan_directions()
  n <- nrow(data)
  counts <- rep.int(n, n)
  for (t in seq_len(ncol(u))) {
    proj <- drop(data %*% u[, t])
    sorted <- sort.int(proj, method = "radix")
    at_most <- findInterval(proj, sorted)
    below <- findInterval(proj, sorted, left.open = TRUE)
    counts <- pmin(counts, at_most, n - below)
  }
  counts
}

# The bounds of the half-planes of the levels `k` (a vector): a list with
# `normals` (2 x 2T, the directions then their opposites) and `bounds`, a
# 2T x length(k) matrix: for level k the k-th largest projection on each
# normal.
fan_bounds <- function(data, k) {
  u <- fan_directions()
  n <- nrow(data)
  upper <- matrix(0, ncol(u), length(k))
  lower <- matrix(0, ncol(u), length(k))
  for (t in seq_len(ncol(u))) {
    sorted <- sort.int(drop(data %*% u[, t]), method = "radix")
    upper[t, ] <- sorted[n - k + 1L]
    lower[t, ] <- -sorted[k]
  }
  list(normals = cbind(u, -u), bounds = rbind(upper, lower))
}

# The convex polygon {p : normals' p <= bounds} (vertices counter-clockwise;
# fewer than three rows when it has no interior, none when it is empty),
# clipped one half-plane after another from a box around the data. The
# normals surround the origin, so the polygon is bounded by them anyway.
clip_halfplanes <- function(normals, bounds, box) {
  poly <- box
  for (h in seq_len(ncol(normals))) {
    if (nrow(poly) == 0L) {
      break
    }
    poly <- clip_polygon(poly, normals[, h], bounds[h])
  }
  unique(poly)
}

# One step of Sutherland and Hodgman's clipping for a convex polygon: the
# vertices inside {p : a'p <= b} and the crossings of the edges leaving or
# entering it, in order.
clip_polygon <- function(poly, a, b) {
  s <- drop(poly %*% a) - b
  inside <- s <= 0
  if (all(inside)) {
    return(poly)
  }
  if (!any(inside)) {
    return(poly[0L, , drop = FALSE])
  }
  m <- nrow(poly)
  nxt <- c(seq.int(2L, length.out = m - 1L), 1L)
  crosses <- inside != inside[nxt]
  w <- s / (s - s[nxt])
  cut <- poly + w * (poly[nxt, , drop = FALSE] - poly)
  # Vertex i, then the crossing on edge i: interleaved and filtered.
  both <- rbind(poly, cut)[rbind(seq_len(m), m + seq_len(m)), , drop = FALSE]
  both[as.vector(rbind(inside, crosses)), , drop = FALSE]
}

# A box holding every region: the data's bounding box.
fan_box <- function(data) {
  lo <- apply(data, 2L, min)
  hi <- apply(data, 2L, max)
  pad <- max(hi - lo, 1) * 0.01
  lo <- lo - pad
  hi <- hi + pad
  rbind(c(lo[1L], lo[2L]), c(hi[1L], lo[2L]), c(hi[1L], hi[2L]), c(lo[1L], hi[2L]))
}

# Approximate regions D_k for the levels k, as a list of polygons.
tukey_regions_fan <- function(data, k) {
  f <- fan_bounds(data, k)
  box <- fan_box(data)
  lapply(seq_along(k), function(j) {
    region <- clip_halfplanes(f$normals, f$bounds[, j], box)
    if (nrow(region) >= 3L) hull_polygon(region) else region
  })
}

# The innermost approximate region: the deepest nonempty one, searched
# upwards from the greatest count of an observation, `top`, by bisection
# over bands of levels. The region of `top` holds the observation
# `deepest` (a one-row matrix), which stands for it should rounding empty it.
tukey_innermost_fan <- function(data, top, deepest) {
  box <- fan_box(data)
  best <- list(region = deepest, k = top)
  lo <- top
  repeat {
    levels <- seq.int(lo, min(nrow(data), lo + 63L))
    f <- fan_bounds(data, levels)
    found <- last_nonempty(function(j) clip_halfplanes(f$normals, f$bounds[, j], box),
                           length(levels))
    if (is.null(found)) {
      break
    }
    best <- list(region = found$region, k = levels[found$index])
    if (found$index < length(levels) || best$k == nrow(data)) {
      break
    }
    lo <- best$k
  }
  region <- best$region
  if (nrow(region) >= 3L) region <- hull_polygon(region)
  list(region = region, k = best$k)
}

# For regions that shrink as j grows from 1 to m, the last nonempty one and
# its j (`index`), by bisection; NULL when the first is empty.
last_nonempty <- function(region_at, m) {
  region <- region_at(1L)
  if (nrow(region) == 0L) {
    return(NULL)
  }
  a <- 1L
  b <- m + 1L
  while (b - a > 1L) {
    mid <- (a + b) %/% 2L
    candidate <- region_at(mid)
    if (nrow(candidate) > 0L) {
      a <- mid
      region <- candidate
    } else {
      b <- mid
    }
  }
  list(region = region, index = a)
}
