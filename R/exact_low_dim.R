# Exact Tukey and simplicial depth in one and two dimensions.
#
# Both are counts over the observations, so the values are exact rationals
# k / n and k / choose(n, d + 1). The work is sorting and searching, done by
# R's compiled primitives over whole blocks of query points at once.

# Largest number of (observation, query point) pairs handled at once by the
# two-dimensional sweep: a few vectors of this length bound the memory of a
# block (about 8 vectors of 8 bytes each, 64 MB).
exact_pair_block <- 2^20

# Dimensions with an exact algorithm.
exact_max_dim <- 2L

# Settles the `exact` argument: NULL means exact where an exact algorithm
# exists, i.e. up to exact_max_dim columns.
resolve_exact <- function(exact, d, call = NULL) {
  if (!is.null(exact) && !(is.logical(exact) && length(exact) == 1L && !is.na(exact))) {
    abort_varnex("`exact` must be NULL, TRUE or FALSE.", "varnex_error_argument", call)
  }
  if (is.null(exact)) {
    return(d >= 1L && d <= exact_max_dim)
  }
  if (exact && !(d >= 1L && d <= exact_max_dim)) {
    abort_varnex(
      sprintf("`exact = TRUE` needs data with 1 or 2 columns, not %d; use `exact = FALSE` for the Monte Carlo estimate.",
              d),
      "varnex_error_argument", call
    )
  }
  exact
}

# Exact depth of the prepared points. A seed is checked as for the Monte
# Carlo estimate but not drawn: an exact call leaves R's random-number
# generator alone.
exact_depth <- function(points, notion, seed, call = NULL) {
  if (!is.null(seed)) {
    resolve_seed(seed, call)
  }
  data <- points$data
  need <- if (notion == "tukey") 1L else ncol(data) + 1L
  if (nrow(data) < need) {
    abort_varnex(
      sprintf("`data` must have at least %d rows for the exact %s depth in %d dimensions, not %d.",
              need, notion, ncol(data), nrow(data)),
      "varnex_error_argument", call
    )
  }
  compute <- exact_depth_block(notion, data)
  evaluate_rows(points, function(q) run_blocks(q, compute))
}

# The block function of run_blocks() for an exact low-dimensional depth:
# whatever the data need once (sorted values) is computed here, before the
# blocks, and travels with the function.
exact_depth_block <- function(notion, data) {
  d <- ncol(data)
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
                                    function(q) fun(q, data))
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
# -v_x / v_y orders the folded directions by angle and, being one correctly
# rounded division, gives exactly equal keys to directions that are exact
# multiples of each other (collinear points on integer data), which an
# arctangent would not. Points equal to x get the key +Inf and sort last.
#
# Returns, in the sorted order of each point's n differences (point after
# point, n values each): `up` and `flip`, the 0/1 indicators of unflipped
# and flipped differences; `cum_up` and `cum_flip`, their running counts
# within the point; `end`, whether the position ends a run of equal keys;
# `prev_up` and `prev_flip`, the running counts at the end of the previous
# run (0 at a point's first run); and per point `n_up`, `n_flip` and `n_zero`.
angular_sweep <- function(q, data) {
  n <- nrow(data)
  m <- nrow(q)
  vx <- data[, 1L] - rep(q[, 1L], each = n)
  vy <- data[, 2L] - rep(q[, 2L], each = n)
  key <- -vx / vy + 0  # + 0 turns -0 into 0 so that both sort as one key
  horizontal <- vy == 0
  zero <- horizontal & vx == 0
  key[horizontal] <- -Inf
  key[zero] <- Inf
  flip <- vy < 0 | (horizontal & vx < 0)
  up <- !flip & !zero
  point <- rep.int(seq_len(m), rep.int(n, m))
  o <- order(point, key, method = "radix")
  key <- key[o]
  up <- as.integer(up[o])
  flip <- as.integer(flip[o])
  # Running counts within each point: global sums less the point's offset.
  last <- n * seq_len(m)
  cum_up <- cumsum(up)
  cum_flip <- cumsum(flip)
  cum_up <- cum_up - rep.int(c(0L, cum_up[last[-m]]), rep.int(n, m))
  cum_flip <- cum_flip - rep.int(c(0L, cum_flip[last[-m]]), rep.int(n, m))
  end <- c(key[-1L] != key[-length(key)], TRUE)
  end[last] <- TRUE
  # Counts at the end of the previous run: carry the value at each run's end
  # forward to every position of the next run.
  run <- cumsum(c(1L, end[-length(end)]))
  prev_up <- c(0L, cum_up[end])[run]
  prev_flip <- c(0L, cum_flip[end])[run]
  # A point's first run starts from 0, not from the previous point's total.
  first_run <- run == run[rep.int(c(1L, last[-m] + 1L), rep.int(n, m))]
  prev_up[first_run] <- 0L
  prev_flip[first_run] <- 0L
  n_up <- cum_up[last]
  n_flip <- cum_flip[last]
  list(n = n, m = m, up = up, flip = flip, cum_up = cum_up, cum_flip = cum_flip,
       end = end, prev_up = prev_up, prev_flip = prev_flip,
       n_up = n_up, n_flip = n_flip, n_zero = n - n_up - n_flip)
}

# Sums the values of a sweep vector over each point's n positions.
sum_per_point <- function(v, n, m) colSums(matrix(v, nrow = n, ncol = m))

# Tukey depth over closed half-planes. A line through x at an angle strictly
# between two runs of keys has, on its upper side, the unflipped directions
# after it and the flipped ones before it; every closed half-plane holds at
# least as many points as the open side of such a line nearby, and points
# equal to x count on both sides. So the depth is
# (n_zero + min over lines of min(upper, n' - upper)) / n, n' = n - n_zero.
tukey_exact_2d <- function(q, data) {
  s <- angular_sweep(q, data)
  nonzero <- rep.int(s$n_up + s$n_flip, rep.int(s$n, s$m))
  upper <- rep.int(s$n_up, rep.int(s$n, s$m)) - s$cum_up + s$cum_flip
  side <- pmin(upper, nonzero - upper)
  side[!s$end] <- s$n
  side <- matrix(side, nrow = s$n, ncol = s$m)
  best <- side[cbind(max.col(-t(side), ties.method = "first"), seq_len(s$m))]
  (best + s$n_zero) / s$n
}

# Simplicial depth: the triangles of three observations that are not
# collinear and hold x in their closed hull.
#
# Three points other than x hold x unless they lie in one open half-plane
# through x, or lie on one line through x (degenerate, yet around x). The
# triples in an open half-plane are counted once each, from the point after
# the widest gap: sum over points of choose(W, 2), where W counts the points
# strictly less than half a turn ahead (counter-clockwise), and those in the
# same direction that come later in the sort. A point equal to x forms a
# triangle holding x with any two points not on one line through x.
simplicial_exact_2d <- function(q, data) {
  s <- angular_sweep(q, data)
  n <- s$n
  m <- s$m
  per <- function(v) rep.int(v, rep.int(n, m))
  # Points less than half a turn ahead: for an unflipped direction, the
  # unflipped ones later in the order and the flipped ones of earlier keys;
  # for a flipped one the other way round.
  ahead <- ifelse(s$up == 1L,
                  per(s$n_up) - s$cum_up + s$prev_flip,
                  per(s$n_flip) - s$cum_flip + s$prev_up)
  ahead[s$up + s$flip == 0L] <- 0L
  in_half_plane <- sum_per_point(choose2(ahead), n, m)
  # Runs of equal keys are the lines through x: p directions one way, r the
  # other way. Their triples that use both ways are degenerate but were not
  # counted as lying in a half-plane.
  p <- (s$cum_up - s$prev_up) * s$end
  r <- (s$cum_flip - s$prev_flip) * s$end
  line <- p + r
  degenerate_around <- sum_per_point(choose3(line) - choose3(p) - choose3(r), n, m)
  pairs_on_lines <- sum_per_point(choose2(line), n, m)
  nonzero <- s$n_up + s$n_flip
  count <- choose3(nonzero) - in_half_plane - degenerate_around +
    s$n_zero * (choose2(nonzero) - pairs_on_lines)
  count / choose3(n)
}
