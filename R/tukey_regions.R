# Tukey depth regions of two-dimensional data: the set D_k of points of
# depth at least k/n is the intersection of the closed half-planes that hold
# at least n - k + 1 observations. Such a half-plane can be turned and moved
# until its boundary passes through two observations without losing any, so
# the half-planes bounded by lines through two observations suffice; and
# only those that cannot be pushed inward are kept. The region is then
# formed from these half-planes by duality (a convex hull), all vectorised.

# Half-planes a'p <= b that bound D_k, as a list of a matrix `a` (rows) and a
# vector `b`. Lines through each pivot observation are found by the angular
# sweep of the exact depth (fold_directions()): the differences to the other
# observations folded onto the upper half-plane and ordered by angle, with
# exactly equal keys for collinear directions; each run of equal keys is
# one line.
tukey_region_halfplanes <- function(data, k) {
  n <- nrow(data)
  # About 30 vectors of this length live at once: some 60 MB.
  per_block <- max(1L, floor(2^18 / n))
  blocks <- split(seq_len(n), ceiling(seq_len(n) / per_block))
  parts <- lapply(blocks, function(pivots) {
    m <- length(pivots)
    q <- data[pivots, , drop = FALSE]
    f <- fold_directions(q, data)
    o <- f$order
    key <- f$key
    pivot <- rep.int(seq_len(m), rep.int(n, m))
    # Folded: flipped differences turned by half a turn.
    flip <- f$sign == -1
    wx <- ifelse(flip, -f$vx, f$vx)[o]
    wy <- ifelse(flip, -f$vy, f$vy)[o]
    up <- as.integer(f$sign[o] == 1)
    flip <- as.integer(flip[o])
    rm(f, o)
    last <- n * seq_len(m)
    cum_up <- cumsum(up)
    cum_flip <- cumsum(flip)
    cum_up <- cum_up - rep.int(c(0L, cum_up[last[-m]]), rep.int(n, m))
    cum_flip <- cum_flip - rep.int(c(0L, cum_flip[last[-m]]), rep.int(n, m))
    end <- c(key[-1L] != key[-length(key)], TRUE)
    end[last] <- TRUE
    run <- cumsum(c(1L, end[-length(end)]))
    prev_up <- c(0L, cum_up[end])[run]
    prev_flip <- c(0L, cum_flip[end])[run]
    first_run <- run == run[rep.int(c(1L, last[-m] + 1L), rep.int(n, m))]
    prev_up[first_run] <- 0L
    prev_flip[first_run] <- 0L
    n_up <- cum_up[last][pivot]
    n_zero <- (n - cum_up[last] - cum_flip[last])[pivot]
    line <- end & key != -Inf
    # Strictly left of the folded direction: unflipped directions after the
    # run and flipped ones before it; on the line: the run and the pivot's
    # copies.
    left <- n_up - cum_up + prev_flip
    on <- cum_up - prev_up + cum_flip - prev_flip + n_zero
    right <- n - left - on
    keep_left <- line & right <= k - 1L & right + on >= k
    keep_right <- line & left <= k - 1L & left + on >= k
    ax <- wy
    ay <- -wx
    b <- ax * q[pivot, 1L] + ay * q[pivot, 2L]
    list(a = rbind(cbind(ax, ay)[keep_left, , drop = FALSE],
                   -cbind(ax, ay)[keep_right, , drop = FALSE]),
         b = c(b[keep_left], -b[keep_right]))
  })
  list(a = do.call(rbind, lapply(parts, `[[`, "a")),
       b = unlist(lapply(parts, `[[`, "b"), use.names = FALSE))
}

# The polygon D_k (vertices counter-clockwise, one row each), for k up to
# the greatest depth count of an observation, given those counts. A region
# without interior (a segment or a point) is formed from its vertices.
tukey_region_2d <- function(data, k, counts) {
  inside <- data[counts >= k, , drop = FALSE]
  fallback <- function() {
    region <- tukey_region_by_vertices(data, k, hull_polygon(data))
    if (is.null(region)) hull_polygon(inside) else region
  }
  if (nrow(unique(data)) < 3L) {
    return(fallback())
  }
  h <- tukey_region_halfplanes(data, k)
  norm <- sqrt(rowSums(h$a^2))
  a <- h$a / norm
  b <- h$b / norm
  scale <- max(abs(data))
  centre <- interior_point(a, b, colMeans(inside), tol = 1e-9 * scale)
  if (is.null(centre)) {
    return(fallback())
  }
  slack <- b - drop(a %*% centre)
  dual <- unique(a / slack)
  s <- dual[grDevices::chull(dual), , drop = FALSE]
  # One line reached from several pivots gives dual points equal up to
  # rounding; keep one of each.
  t <- s[c(2:nrow(s), 1L), , drop = FALSE]
  s <- s[sqrt(rowSums((s - t)^2)) > 1e-10 * max(abs(s)), , drop = FALSE]
  t <- s[c(2:nrow(s), 1L), , drop = FALSE]
  det <- s[, 1L] * t[, 2L] - s[, 2L] * t[, 1L]
  vertices <- cbind((t[, 2L] - s[, 2L]) / det, (s[, 1L] - t[, 1L]) / det)
  vertices <- sweep(vertices, 2L, centre, "+")
  hull_polygon(vertices)
}

# A point strictly inside {p : a p <= b}, starting from `start`, a point of
# the region: when some half-planes pass through it, it moves a little along
# the direction (of 128 tried) that enters all of them most steeply. NULL
# when the region has no interior.
interior_point <- function(a, b, start, tol) {
  slack <- b - drop(a %*% start)
  tight <- slack <= tol
  if (!any(tight)) {
    return(start)
  }
  angles <- seq(0, 2 * pi, length.out = 129L)[-129L]
  dirs <- rbind(cos(angles), sin(angles))
  into <- -(a[tight, , drop = FALSE] %*% dirs)
  worst <- apply(into, 2L, min)
  if (max(worst) <= 1e-6) {
    return(NULL)
  }
  d <- dirs[, which.max(worst)]
  rate <- drop(a %*% d)
  loose <- !tight & rate > 0
  step <- if (any(loose)) 0.5 * min(slack[loose] / rate[loose]) else 1
  step <- min(step, max(abs(start)) + 1)
  centre <- start + step * d
  if (all(b - drop(a %*% centre) > 0)) centre else NULL
}

# The innermost Tukey region: the deepest region that holds an observation,
# then deeper ones as long as they are not empty (the greatest depth need
# not be attained at an observation). Returns the region and its level k.
tukey_innermost_2d <- function(data, counts) {
  k <- max(counts)
  region <- tukey_region_2d(data, k, counts)
  repeat {
    deeper <- tukey_region_by_vertices(data, k + 1L, region)
    if (is.null(deeper)) {
      return(list(region = region, k = k))
    }
    region <- deeper
    k <- k + 1L
  }
}

# D_k from its vertices, for a small region known to lie in the polygon
# `within`: the intersections of two bounding lines that lie in `within`
# and satisfy every half-plane. NULL when there is none (D_k is empty).
# Lines that keep all of `within` well inside cannot bound D_k there and
# are left out; the rest are paired and checked in blocks, so that memory
# stays bounded by the block size, not the square of the number of lines.
tukey_region_by_vertices <- function(data, k, within) {
  h <- tukey_region_halfplanes(data, k)
  if (length(h$b) < 2L) {
    return(NULL)
  }
  norm <- sqrt(rowSums(h$a^2))
  lines <- unique(signif(cbind(h$a / norm, h$b / norm), 12))
  tol <- 1e-9 * max(abs(data))
  lines <- lines[reaches_polygon(lines, within, 1e3 * tol), , drop = FALSE]
  a <- lines[, 1:2, drop = FALSE]
  b <- lines[, 3L]
  m <- length(b)
  if (m < 2L) {
    return(NULL)
  }
  found <- list()
  # Pairs (i, j), i < j, taken a range of first lines i at a time.
  per_block <- 2^20
  i_start <- 1L
  while (i_start < m) {
    # Lines i_start .. i_end pair with at most m - i_start lines each.
    i_end <- min(m - 1L, i_start + max(0L, as.integer(per_block %/% (m - i_start)) - 1L))
    i <- rep.int(i_start:i_end, m - (i_start:i_end))
    j <- sequence(m - (i_start:i_end), from = (i_start:i_end) + 1L)
    det <- a[i, 1L] * a[j, 2L] - a[i, 2L] * a[j, 1L]
    ok <- abs(det) > 1e-12
    i <- i[ok]
    j <- j[ok]
    det <- det[ok]
    p <- cbind((b[i] * a[j, 2L] - b[j] * a[i, 2L]) / det,
               (a[i, 1L] * b[j] - a[j, 1L] * b[i]) / det)
    p <- p[in_convex_polygon(p, within, tol = tol), , drop = FALSE]
    if (nrow(p) > 0L) {
      p <- p[satisfies_all(a, b, p, tol), , drop = FALSE]
      found[[length(found) + 1L]] <- p
    }
    i_start <- i_end + 1L
  }
  p <- do.call(rbind, found)
  if (is.null(p) || nrow(p) == 0L) {
    return(NULL)
  }
  hull_polygon(p)
}

# Whether each line (rows a1, a2, b of `lines`, a unit normal) comes within
# `margin` of the polygon's vertices from inside, i.e. does not hold the
# whole polygon deep inside {p : a'p <= b}. In blocks of lines.
reaches_polygon <- function(lines, polygon, margin) {
  out <- logical(nrow(lines))
  per_block <- max(1L, as.integer(2^20 %/% nrow(polygon)))
  for (start in seq.int(1L, nrow(lines), by = per_block)) {
    rows <- start:min(nrow(lines), start + per_block - 1L)
    reach <- lines[rows, 1:2, drop = FALSE] %*% t(polygon) - lines[rows, 3L]
    out[rows] <- apply(reach, 1L, max) > -margin
  }
  out
}

# Whether each point (rows of p) satisfies a'p <= b + tol for every line,
# in blocks of points.
satisfies_all <- function(a, b, p, tol) {
  out <- logical(nrow(p))
  per_block <- max(1L, as.integer(2^20 %/% length(b)))
  for (start in seq.int(1L, nrow(p), by = per_block)) {
    rows <- start:min(nrow(p), start + per_block - 1L)
    out[rows] <- colSums(a %*% t(p[rows, , drop = FALSE]) > b + tol) == 0L
  }
  out
}

# Convex hull of the rows of p as a polygon, counter-clockwise, duplicates
# removed.
hull_polygon <- function(p) {
  p <- unique(unname(p))
  if (nrow(p) <= 2L) {
    return(p)
  }
  p[rev(grDevices::chull(p)), , drop = FALSE]
}

# Centroid of a convex polygon (its mean for a segment or a point).
polygon_centroid <- function(p) {
  if (nrow(p) < 3L) {
    return(colMeans(p))
  }
  q <- p[c(2:nrow(p), 1L), , drop = FALSE]
  cross <- p[, 1L] * q[, 2L] - q[, 1L] * p[, 2L]
  area <- sum(cross) / 2
  if (abs(area) <= 1e-14 * max(abs(p))^2) {
    return(colMeans(p))
  }
  c(sum((p[, 1L] + q[, 1L]) * cross), sum((p[, 2L] + q[, 2L]) * cross)) / (6 * area)
}

# Whether the points (rows of x) lie in the closed convex polygon p
# (counter-clockwise); a tolerance relative to the data's scale.
in_convex_polygon <- function(x, p, tol = NULL) {
  if (nrow(p) < 3L) {
    return(on_segment(x, p, tol))
  }
  q <- p[c(2:nrow(p), 1L), , drop = FALSE]
  ex <- q[, 1L] - p[, 1L]
  ey <- q[, 2L] - p[, 2L]
  # cross(edge, x - p) >= 0 for every edge
  cross <- outer(x[, 2L], p[, 2L], "-") * rep(ex, each = nrow(x)) -
    outer(x[, 1L], p[, 1L], "-") * rep(ey, each = nrow(x))
  len <- sqrt(ex^2 + ey^2)
  if (is.null(tol)) {
    tol <- 1e-12 * max(abs(p), abs(x))
  }
  # distances to the edges' lines, positive inside
  dist <- cross / rep(len, each = nrow(x))
  rowSums(dist < -tol) == 0L
}
