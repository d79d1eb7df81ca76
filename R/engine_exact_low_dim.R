# Exact Tukey and simplicial depth in one and two dimensions.
#
# Both are counts over the observations, so the values are exact rationals
# k / n and k / choose(n, d + 1). The work is sorting and searching, done by
# R's compiled primitives over whole blocks of query points at once.
# exact_depth() is the entry of every exact engine of the Tukey and the
# simplicial depth, the three-dimensional Tukey depth included
# (engine_exact_tukey_3d.R).

# Largest number of (observation, query point) pairs handled at once by the
# two-dimensional sweep. It bounds the memory of a block, and vectors of
# this length stay in the processor's caches: larger blocks measured slower.
exact_pair_block <- 2^14

# Exact depth of the prepared points. A seed is checked as for the Monte
# Carlo estimate but not drawn: an exact call leaves R's random-number
# generator alone.
exact_depth <- function(points, notion, seed, call = NULL) {
  if (!is.null(seed)) {
    resolve_seed(seed, call)
  }
  data <- points$data
  check_rows(data, notion, exact = TRUE, kind = "exact ", call = call)
  grid <- NULL
  if (ncol(data) %in% 2:3) {
    # Decide on the data as written when they lie on a decimal grid: the
    # values before any rescaling by a power of two, which is exact.
    grid <- decimal_grid(times_pow2(data, -points$scale),
                         times_pow2(points$x, -points$scale))
    # The three-dimensional sweep is exact on whole numbers while products
    # of two differences are: values up to 2^24 (differences up to 2^25).
    if (!is.null(grid) && ncol(data) == 3L &&
        max(abs(c(grid[[1L]], grid[[2L]])), na.rm = TRUE) > 2^24) {
      grid <- NULL
    }
    if (!is.null(grid)) {
      points$data <- grid[[1L]]
      points$x <- grid[[2L]]
    }
  }
  # Below 2^24 the differences are at most 2^25 in size, and two different
  # slopes of such whole numbers always round to different keys (their gap,
  # at least 1 / 2^50, exceeds the rounding of keys up to 2^25): the sweep
  # is exact as it is.
  exact_ties <- !is.null(grid) && max(abs(c(points$data, points$x)), na.rm = TRUE) > 2^24
  compute <- exact_depth_block(notion, points$data, exact_ties = exact_ties)
  evaluate_rows(points, function(q) run_blocks(q, compute))
}

# The block function of run_blocks() for an exact low-dimensional depth:
# whatever the data need once (sorted values) is computed here, before the
# blocks, and travels with the function.
exact_depth_block <- function(notion, data, exact_ties = FALSE) {
  d <- ncol(data)
  if (d == 3L) {
    return(tukey_exact_3d_block(data))
  }
  if (d == 1L) {
    sorted <- sort(as.vector(data), method = "radix")
    fun <- if (notion == "tukey") tukey_exact_1d else simplicial_exact_1d
    return(function(rows, first_row) fun(as.vector(rows), sorted))
  }
  fun <- if (notion == "tukey") tukey_exact_2d else simplicial_exact_2d
  data <- unname(data)
  function(rows, first_row) {
    # A point with an infinite coordinate lies beyond every observation:
    # depth 0, the limit as a point moves away.
    out <- numeric(nrow(rows))
    finite <- is.finite(rows[, 1L]) & is.finite(rows[, 2L])
    if (any(finite)) {
      out[finite] <- in_pair_blocks(rows[finite, , drop = FALSE], nrow(data),
                                    function(q) fun(q, data, exact_ties))
    }
    out
  }
}

# Applies `fun` to blocks of the rows of q so that no block holds more than
# exact_pair_block (observation, point) pairs.
in_pair_blocks <- function(q, n, fun) {
  m <- nrow(q)
  size <- max(1L, as.integer(exact_pair_block %/% max(1, n)))
  if (m <= size) {
    return(fun(q))
  }
  out <- numeric(m)
  for (start in seq.int(1L, m, by = size)) {
    rows <- start:min(m, start + size - 1L)
    out[rows] <- fun(q[rows, , drop = FALSE])
  }
  out
}

# Numbers of observations below and above each query value, from the sorted
# observations.
count_sides_1d <- function(x, sorted) {
  n <- length(sorted)
  at_most <- findInterval(x, sorted)
  below <- findInterval(x, sorted, left.open = TRUE)
  list(below = below, above = n - at_most, equal = at_most - below)
}

# Closed half-lines: min(#{X <= x}, #{X >= x}) / n.
tukey_exact_1d <- function(x, sorted) {
  s <- count_sides_1d(x, sorted)
  (pmin(s$below, s$above) + s$equal) / length(sorted)
}

# Segments [X_i, X_j] with X_i != X_j that hold x: all pairs but those with
# both ends below x, both above, or both equal to x (a degenerate segment).
simplicial_exact_1d <- function(x, sorted) {
  s <- count_sides_1d(x, sorted)
  n <- length(sorted)
  (choose2(n) - choose2(s$below) - choose2(s$above) - choose2(s$equal)) / choose2(n)
}

choose2 <- function(k) k * (k - 1) / 2
choose3 <- function(k) k * (k - 1) * (k - 2) / 6

# The angular sweep around each query point of q (m x 2) over the data
# (n x 2). The differences v = X_i - x are folded onto the upper half-plane
# (v_y > 0, or v_y = 0 and v_x > 0), remembering which ones were flipped;
# the slope v_x / v_y, taken in decreasing order, orders the folded
# directions by angle from the positive horizontal axis and, being one
# correctly rounded division, gives exactly equal keys to directions that
# are exact multiples of each other (collinear points on integer data),
# which an arctangent would not. Horizontal directions get the key +Inf and
# come first; points equal to x get -Inf and come last.
#
# Returns, for the differences of each point in sorted order (point after
# point, n values each), `sign`: 1 for an upper direction, -1 for a flipped
# one, 0 for a point equal to x; `lead`: within each point, the number of
# upper directions so far less the number of flipped ones; `tied`: the
# positions whose direction equals the next one's (same point, not equal
# to x), i.e. the positions that do not end a run of equal directions; and
# per point `n_up`, `n_flip` and `n_zero`.
#
# With `exact_ties` (whole-number coordinates below 2^36, see
# decimal_grid()) equal keys are checked in exact arithmetic: two different
# slopes can round to one key when the numbers are large, and are then put
# in their exact order and not counted as one direction.
angular_sweep <- function(q, data, exact_ties = FALSE) {
  n <- nrow(data)
  m <- nrow(q)
  len <- n * m
  f <- fold_directions(q, data)
  vx <- f$vx
  vy <- f$vy
  sgn <- f$sign
  n_zero <- f$n_zero
  o <- f$order
  key <- f$key
  rm(f)
  tied <- which(key[seq_len(len - 1L)] == key[seq.int(2L, length.out = len - 1L)])
  if (length(tied) > 0L) {
    tied <- tied[tied %% n != 0L & key[tied] != -Inf]
  }
  if (exact_ties && length(tied) > 0L) {
    # Folded directions: the key is fx / fy with fy > 0 (horizontal ones,
    # key +Inf, are all one direction).
    split <- split_false_ties(tied, key, function(pos) {
      at <- o[pos]
      list(x = sgn[at] * vx[at], y = sgn[at] * vy[at])
    })
    if (!is.null(split)) {
      o[split$pos] <- o[split$pos[split$order]]
      tied <- setdiff(tied, split$apart)
    }
  }
  rm(vx, vy)
  sgn <- sgn[o]
  rm(o)
  lead <- cumsum(sgn)
  last <- n * seq_len(m)
  lead <- lead - rep(c(0, lead[last[-m]]), each = n)
  total <- lead[last]
  nonzero <- n - n_zero
  list(n = n, m = m, sign = sgn, lead = lead, tied = tied, n_zero = n_zero,
       n_up = (nonzero + total) / 2, n_flip = (nonzero - total) / 2)
}

# The first step of the sweep: the differences v = X_i - x (point after
# point, n each, as `vx`, `vy`), their `sign` (1 upper, -1 flipped, 0 equal
# to x) and `key`, the permutation `order` that sorts them by point and then
# by decreasing key, `key` in that order, and per point `n_zero`. The sort
# is stable and takes -0 for 0, so equal keys keep the data's order.
fold_directions <- function(q, data) {
  n <- nrow(data)
  m <- nrow(q)
  # Each data column is recycled over the m points.
  vx <- data[, 1L] - rep(q[, 1L], each = n)
  vy <- data[, 2L] - rep(q[, 2L], each = n)
  key <- vx / vy
  sgn <- sign(vy)
  horizontal <- which(vy == 0)
  n_zero <- integer(m)
  if (length(horizontal) > 0L) {
    hx <- vx[horizontal]
    key[horizontal] <- ifelse(hx == 0, -Inf, Inf)
    sgn[horizontal] <- sign(hx)
    zero <- horizontal[hx == 0]
    n_zero <- tabulate((zero - 1L) %/% n + 1L, m)
  }
  point <- rep(seq_len(m), each = n)
  o <- order(point, key, decreasing = c(FALSE, TRUE), method = "radix")
  rm(point)
  list(vx = vx, vy = vy, sign = sgn, n_zero = n_zero, order = o, key = key[o])
}

# For sorted keys, `folded`, a function giving the folded directions (x, y)
# at sorted positions, and `tied`, the positions whose key equals the next
# one's: NULL when every such
# pair is one direction exactly (the common case, checked on the adjacent
# pairs only, as collinearity is transitive). Otherwise the runs of equal
# keys holding two different directions are ranked by exact slope: `pos`,
# their positions, `order`, the stable permutation of `pos` that sorts each
# run by decreasing slope, and `apart`, the positions of `tied` that, after
# it, end a direction within their run.
split_false_ties <- function(tied, key, folded) {
  finite <- tied[is.finite(key[tied])]
  if (length(finite) == 0L) {
    return(NULL)
  }
  f <- folded(finite)
  g <- folded(finite + 1L)
  differ <- exact_cross_sign(f$x, g$y, g$x, f$y) != 0
  if (!any(differ)) {
    return(NULL)
  }
  # Runs of equal keys: chains of tied positions.
  pos <- sort.int(unique.default(c(finite, finite + 1L)), method = "radix")
  run <- cumsum(!((pos - 1L) %in% finite))
  bad <- unique.default(run[match(finite[differ], pos)])
  keep <- run %in% bad
  pos <- pos[keep]
  run <- run[keep]
  # Every pair within a run: rank = the number of members of steeper key,
  # i.e. greater slope fx / fy (fy > 0 for finite keys).
  size <- tabulate(run)[run]
  i <- rep.int(seq_along(pos), size)
  j <- unlist(lapply(split(seq_along(pos), run), function(r) rep.int(r, length(r))),
              use.names = FALSE)
  f <- folded(pos)
  greater <- exact_cross_sign(f$x[j], f$y[i], f$x[i], f$y[j]) > 0
  rank <- tabulate(i[greater], length(pos))
  ord <- order(run, rank, method = "radix")
  rank <- rank[ord]
  ends <- which(run[ord][-1L] == run[ord][-length(pos)] & rank[-1L] != rank[-length(pos)])
  list(pos = pos, order = ord, apart = pos[ends])
}

# The sign of a * b - c * d, exactly, for whole numbers below 2^51: each
# product is split into its rounded value and its rounding error (Dekker),
# both exact doubles. Rounding is monotone, so unequal rounded products
# already order the exact ones; equal ones are ordered by their errors.
exact_cross_sign <- function(a, b, c, d) {
  ab <- two_product(a, b)
  cd <- two_product(c, d)
  s <- sign(ab$p - cd$p)
  same <- s == 0
  s[same] <- sign(ab$e[same] - cd$e[same])
  s
}

# a * b = p + e exactly, p the rounded product.
two_product <- function(a, b) {
  p <- a * b
  split_half <- function(v) {
    t <- 134217729 * v
    hi <- t - (t - v)
    list(hi = hi, lo = v - hi)
  }
  sa <- split_half(a)
  sb <- split_half(b)
  e <- ((sa$hi * sb$hi - p) + sa$hi * sb$lo + sa$lo * sb$hi) + sa$lo * sb$lo
  list(p = p, e = e)
}

# Index of the query point of each sweep position.
sweep_point <- function(pos, n) (pos - 1L) %/% n + 1L

# Sums v over groups g (1..m), zero for groups without entries.
sum_by <- function(v, g, m) {
  out <- numeric(m)
  if (length(v) > 0L) {
    s <- rowsum(v, g)
    out[as.integer(rownames(s))] <- s[, 1L]
  }
  out
}

# Tukey depth over closed half-planes. A line through x at an angle strictly
# between two runs of directions has, on its upper side, the upper
# directions after it and the flipped ones before it: n_up - lead, where the
# run ends. Every closed half-plane holds at least as many points as the
# open side of such a line nearby, and points equal to x count on both
# sides. So the depth is (n_zero + min over lines of min(upper, lower)) / n.
tukey_exact_2d <- function(q, data, exact_ties = FALSE) {
  s <- angular_sweep(q, data, exact_ties)
  n <- s$n
  m <- s$m
  # One row per point, so that the per-point counts recycle along the rows;
  # the largest of -min(upper, lower) is the smallest side.
  lead <- t(matrix(s$lead, nrow = n, ncol = m))
  worst <- pmax(lead - s$n_up, -s$n_flip - lead)
  if (length(s$tied) > 0L) {
    tied <- s$tied - 1L
    worst[(tied %% n) * m + tied %/% n + 1L] <- -n
  }
  best <- -worst[cbind(seq_len(m), max.col(worst, ties.method = "first"))]
  (best + s$n_zero) / n
}

# Simplicial depth: the triangles of three observations that are not
# collinear and hold x in their closed hull.
#
# Three points other than x hold x unless they lie in one open half-plane
# through x, or lie on one line through x (degenerate, yet around x). The
# triples in an open half-plane are counted once each, from the point after
# the widest gap: the sum over points of choose(W, 2), where W counts the
# points strictly less than half a turn ahead (counter-clockwise) and those
# in the same direction that come later in the sort. A point equal to x
# forms a triangle holding x with any two points not on one line through x.
simplicial_exact_2d <- function(q, data, exact_ties = FALSE) {
  s <- angular_sweep(q, data, exact_ties)
  n <- s$n
  m <- s$m
  # Ahead of an upper direction: the upper ones later in the sort and the
  # flipped ones before it, n_up - lead; of a flipped one, n_flip + lead.
  # With half = n' / 2 and gap = (n_up - n_flip) / 2 both read
  # half + sign * (gap - lead); points equal to x get half, taken off below.
  nonzero <- s$n_up + s$n_flip
  half <- nonzero / 2
  ahead <- s$sign * (rep((s$n_up - s$n_flip) / 2, each = n) - s$lead) +
    rep(half, each = n)
  in_half_plane <- colSums(matrix(ahead * (ahead - 1), nrow = n, ncol = m)) / 2 -
    s$n_zero * choose2(half)
  degenerate_around <- numeric(m)
  pairs_on_lines <- numeric(m)
  if (length(s$tied) > 0L) {
    # Runs of equal directions are lines through x. Within a run, a point
    # has ahead of it only the later points of its own way, not those of
    # the other way that the sort put before it: correct their counts.
    tied <- s$tied
    pos <- sort.int(unique.default(c(tied, tied + 1L)), method = "radix")
    first <- !((pos - 1L) %in% tied)
    run <- cumsum(first)
    sg <- s$sign[pos]
    up <- as.numeric(sg == 1)
    flip <- as.numeric(sg == -1)
    cum_up <- cumsum(up)
    cum_flip <- cumsum(flip)
    starts <- which(first)
    up_before <- (cum_up - up)[starts]
    flip_before <- (cum_flip - flip)[starts]
    up_in_run <- cum_up - up_before[run]
    flip_in_run <- cum_flip - flip_before[run]
    a <- ahead[pos]
    fixed <- a - ifelse(sg == 1, flip_in_run, up_in_run)
    owner <- sweep_point(pos, n)
    in_half_plane <- in_half_plane + sum_by(choose2(fixed) - choose2(a), owner, m)
    # A run of p directions one way and r the other: its triples that use
    # both ways are degenerate but lie in no open half-plane.
    ends <- c(starts[-1L] - 1L, length(pos))
    p <- cum_up[ends] - up_before
    r <- cum_flip[ends] - flip_before
    line <- p + r
    run_owner <- owner[starts]
    degenerate_around <- sum_by(choose3(line) - choose3(p) - choose3(r), run_owner, m)
    pairs_on_lines <- sum_by(choose2(line), run_owner, m)
  }
  count <- choose3(nonzero) - in_half_plane - degenerate_around +
    s$n_zero * (choose2(nonzero) - pairs_on_lines)
  count / choose3(n)
}
