# Exact Tukey depth in three dimensions.
#
# With v_i = X_i - x, the depth counts the observations in the emptiest
# closed half-space {y : u.y >= 0}. Observations equal to x lie in every
# one; for the others the count is smallest on an open cell of the
# arrangement of the planes v_i^perp on the sphere of normals u, and every
# such cell borders an arc of some great circle v_j^perp. So it suffices,
# for each observation j, to take the normals u orthogonal to v_j: there
# u.v_i depends only on the projection of v_i onto the plane orthogonal
# to v_j, and the two-dimensional angular sweep of those projections gives
# the emptiest half-plane, to which the observations parallel to v_j add
# those on its lighter side (the cell is left by tilting u towards +v_j or
# -v_j). n sweeps of n directions: O(n^2 log n) per point.
#
# The projection of v_i is represented by the cross product v_j x v_i
# (the projection turned by a right angle and scaled by |v_j|), with the
# component along the largest coordinate of v_j dropped: a linear bijection
# of that plane onto a coordinate plane, which keeps lines through the
# origin and half-planes. Each remaining component is one difference of two
# products, so observations in one plane with x and X_j (equal slopes) are
# recognised exactly whenever the differences X_i - x and their products
# are exact in floating point, as for data with small whole coordinates.

# Largest number of (group, observation) elements swept at once: bounds the
# memory of a chunk and keeps its vectors in the processor's caches.
exact_3d_chunk <- 2^16

# The exact three-dimensional depth is the default while the number of
# query points times the squared number of observations stays below this
# budget (about a second of work); larger problems get the estimate unless
# `exact = TRUE` asks for it.
exact_3d_default_budget <- 2^24

# Whether `exact = NULL` means the exact Tukey depth for these points.
exact_tukey_by_default <- function(points) {
  d <- ncol(points$data)
  d <= exact_dims_max("tukey", by_default = TRUE) ||
    (d == 3L && as.double(nrow(points$x)) * nrow(points$data)^2 <= exact_3d_default_budget)
}

# The block function of run_blocks() for the exact three-dimensional depth.
tukey_exact_3d_block <- function(data) {
  data <- unname(data)
  function(rows, first_row) {
    # A point with an infinite coordinate lies beyond every observation.
    out <- numeric(nrow(rows))
    finite <- rowSums(!is.finite(rows)) == 0
    if (any(finite)) {
      # In blocks of points: the differences and coefficients take about
      # ten numbers per observation and point.
      out[finite] <- in_pair_blocks(rows[finite, , drop = FALSE], nrow(data),
                                    function(q) tukey_exact_3d(q, data))
    }
    out
  }
}

# Depths of the points q (m x 3) in the data (n x 3). A group is a pair
# (point p, observation j) with X_j != x_p; groups are numbered point after
# point, so that the v_j of group g is row g of the stacked differences.
tukey_exact_3d <- function(q, data) {
  n <- nrow(data)
  m <- nrow(q)
  # The differences v_i of each point, n rows per point, point after point.
  diffs <- cbind(data[, 1L] - rep(q[, 1L], each = n),
                 data[, 2L] - rep(q[, 2L], each = n),
                 data[, 3L] - rep(q[, 3L], each = n))
  zero <- diffs[, 1L] == 0 & diffs[, 2L] == 0 & diffs[, 3L] == 0
  n_zero <- colSums(matrix(zero, nrow = n, ncol = m))
  # Drop, for each v_j, the component of v_j x v_i along the largest
  # coordinate A of v_j (never 0); with (A, B, C) in cyclic order the other
  # two are v_j[C] v_i[A] - v_j[A] v_i[C] and v_j[A] v_i[B] - v_j[B] v_i[A],
  # the products of v_i with the columns of `first` and `second`.
  largest <- max.col(abs(diffs), ties.method = "first")
  after <- largest %% 3L + 1L
  last <- after %% 3L + 1L
  at <- function(k) diffs[cbind(seq_len(n * m), k)]
  first <- second <- matrix(0, 3L, n * m)
  cols <- 3L * (seq_len(n * m) - 1L)
  first[cols + largest] <- at(last)
  first[cols + last] <- -at(largest)
  second[cols + after] <- at(largest)
  second[cols + largest] <- -at(after)
  # The side of v_i = c v_j: the sign of c, from the largest coordinate.
  side <- function(group, i) {
    sign(diffs[cbind(group - (group - 1L) %% n + i - 1L, largest[group])]) *
      sign(diffs[cbind(group, largest[group])])
  }
  counts <- rep(Inf, n * m)
  live <- which(!zero)
  for (groups in exact_3d_chunks(live, n)) {
    # One product per point: the differences of the point times the
    # coefficients of its groups, n values per group, group after group.
    by_point <- split(groups, (groups - 1L) %/% n)
    rows <- function(gs) gs[1L] - (gs[1L] - 1L) %% n + seq_len(n) - 1L
    product <- function(coef) {
      parts <- lapply(by_point, function(gs) {
        diffs[rows(gs), , drop = FALSE] %*% coef[, gs, drop = FALSE]
      })
      if (length(parts) == 1L) parts[[1L]] else unlist(parts, use.names = FALSE)
    }
    a <- product(first)
    b <- product(second)
    counts[groups] <- sweep_planes(a, b, n, function(k, i) side(groups[k], i))
  }
  # The emptiest plane of each point; a point whose differences are all
  # zero (every observation equal to it) has depth 1.
  per_point <- t(matrix(counts, nrow = n, ncol = m))
  fewest <- per_point[cbind(seq_len(m), max.col(-per_point, ties.method = "first"))]
  fewest[n_zero == n] <- 0
  (fewest + n_zero) / n
}

# The live groups (numbered as above) in chunks of at most exact_3d_chunk
# elements: whole points while a point fits, else runs of the groups of one
# point. The division depends only on n and the points, never on the query's
# other points, so a point's value does not depend on its company.
exact_3d_chunks <- function(live, n) {
  per_chunk <- max(1L, exact_3d_chunk %/% n)
  point <- (live - 1L) %/% n
  id <- if (per_chunk >= n) {
    point %/% (per_chunk %/% n)
  } else {
    # Pieces of equal size, so that they share one layout.
    pieces <- (n - 1L) %/% per_chunk + 1L
    point * pieces + ((live - 1L) %% n) %/% ((n - 1L) %/% pieces + 1L)
  }
  unname(split(live, id))
}

# The fewest observations on one side of the planes through x and X_j,
# from the two components a and b of v_j x v_i, n per group, group after
# group. side(k, i) gives, for observations i parallel to v_j in group k,
# the sign of c in v_i = c v_j. Returns the count per group, observations
# equal to x excluded.
sweep_planes <- function(a, b, n, side) {
  len <- length(a)
  g <- len %/% n
  layout <- chunk_layout(n, g)
  group <- layout$group
  # The angular sweep of the plane, as in two dimensions: the slope a / b
  # folds each direction onto the upper half-plane (b > 0, or b = 0 and
  # a > 0), `up` remembers the side. Parallel observations (a = b = 0) get
  # the smallest key and so come first in their group.
  key <- a / b
  up <- b > 0
  flat <- which(b == 0)
  parallel_up <- parallel_down <- in_line <- numeric(g)
  if (length(flat) > 0L) {
    fa <- a[flat]
    key[flat] <- ifelse(fa == 0, -Inf, Inf)
    up[flat] <- fa > 0
    par <- flat[fa == 0]
    way <- side(group[par], (par - 1L) %% n + 1L)
    parallel_up <- tabulate(group[par[way > 0]], g)
    parallel_down <- tabulate(group[par[way < 0]], g)
    in_line <- tabulate(group[par], g)
  }
  rm(a, b)
  o <- order(group, key, method = "radix")
  key <- key[o]
  # After t elements of a group, past its in_line parallel ones, the
  # directions on the upper side less those flipped, `lead`, is
  # 2 * ups - (t - in_line); here without the per-group constants, which
  # the largest and smallest values below take back.
  ups <- cumsum(up[o])
  rm(o, up)
  lead <- 2 * ups - layout$position
  ends <- n * seq_len(g)
  ups_before <- c(0, ups[ends[-g]])
  shift <- in_line - 2 * ups_before
  in_plane <- n - in_line
  total <- lead[ends] + shift
  # A line strictly after a run of equal directions has n_up - lead
  # observations on its upper side and n_flip + lead on its lower one; the
  # smaller is in_plane / 2 - |lead - total / 2|, so only the largest and
  # the smallest lead at the ends of runs matter. Offsets keep the groups
  # apart in one cummax and one cummin.
  high <- lead + layout$offset
  low <- lead - layout$offset
  rm(lead)
  # Positions inside a run of equal directions (the parallel ones included)
  # end no run.
  dim(key) <- c(n, g)
  tied <- which(key[-1L, , drop = FALSE] == key[-n, , drop = FALSE])
  if (length(tied) > 0L) {
    tied <- tied + (tied - 1L) %/% (n - 1L)
    high[tied] <- -Inf
    low[tied] <- Inf
  }
  step <- layout$step * (seq_len(g) - 1)
  high <- cummax(high)[ends] - step + shift
  low <- cummin(low)[ends] + step + shift
  widest <- pmax(high - total / 2, total / 2 - low)
  # Before the first direction the lead is 0, as after the last less total:
  # the same line, already counted at the group's end.
  in_plane / 2 - widest + pmin(parallel_up, parallel_down)
}

# The group and the position in it of each element of a chunk of g groups
# of n elements, and offsets that keep the running values of the groups
# apart (each moves by at most three times the chunk's length). The layouts
# of the last few sizes are kept: those of the full chunks and of the last
# chunk of a block.
chunk_layout <- local({
  kept <- list()
  function(n, g) {
    name <- paste(n, g)
    layout <- kept[[name]]
    if (is.null(layout)) {
      step <- 3 * n * g + 1
      layout <- list(step = step,
                     group = rep.int(seq_len(g), rep.int(n, g)),
                     position = rep.int(seq_len(n), g),
                     offset = rep(step * (seq_len(g) - 1), each = n))
      kept[[name]] <<- layout
      if (length(kept) > 4L) kept <<- kept[-1L]
    }
    layout
  }
})
