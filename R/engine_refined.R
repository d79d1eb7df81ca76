# Refined Tukey and projection depth estimates: every query point starts
# from the best of a set of directions shared by all points (the shared
# engine), then searches the sphere around its best direction so far: in
# each round it tries a few candidates u + r z, with perturbations z drawn
# once from the seed and shared by all points, keeps the best and widens or
# narrows its radius r as the round succeeded or failed. Random directions
# spend most draws far from the optimum; the search spends them next to it.
#
# Every direction tried is a valid bound (a Tukey count can only exceed the
# depth, an outlyingness only fall short of the supremum), so the estimate
# keeps the direction of its error. A point's value depends on the data, the
# seed and the settings only: each candidate's value is computed column by
# column in a fixed order (correctly rounded products summed over the
# coordinates, exact counts, order statistics), so neither the other points
# nor the blocks, threads or workers can change it.

# Rounds of the search and candidates per round for each point. A Tukey
# count is piecewise constant with many local minima, and the candidates are
# cheap once the band of observations that can change sides is narrow: many
# per round. An outlyingness is nearly smooth in the direction, and each
# candidate costs two sorts of the data's projections: few.
refine_rounds <- c(tukey = 20L, projection = 3L)
refine_candidates <- c(tukey = 48L, projection = 4L)

# Starting radius, in units of the typical spacing of the starting
# directions on the sphere, and its factors after a round that improved the
# estimate (wider) and after one that did not (narrower).
refine_radius <- c(tukey = 1.25, projection = 0.3)
refine_grow <- 1.5
refine_shrink <- 0.6

# Largest number of (observation, candidate) pairs held at once: small
# enough for the cache, large enough that R's per-call costs vanish.
refine_pair_block <- 2^16

# Default number of shared starting directions: the projection depth's
# candidates cost far more than its shared directions.
refine_start <- c(tukey = 1000L, projection = 3000L)

# Typical distance between `count` directions spread over the unit sphere in
# d dimensions: the side of a patch of 1 / count of its area.
direction_spacing <- function(count, d) {
  if (d < 2L) return(1)
  area <- 2 * pi^(d / 2) / gamma(d / 2)
  min(1, (area / count)^(1 / (d - 1)))
}

# Depth of the prepared points: `start` shared directions, then the local
# search. The first stage costs little per point and runs over the whole
# query at once; the search runs in blocks.
refined_depth <- function(points, notion, start, seed) {
  data <- unname(points$data)
  d <- ncol(data)
  draws <- shared_directions(start + refine_rounds[[notion]] * refine_candidates[[notion]],
                             d, seed)
  u <- draws[seq_len(start), , drop = FALSE]
  z <- draws[-seq_len(start), , drop = FALSE]
  if (notion == "projection") {
    stats <- projection_direction_stats(data, u)
    evaluate_rows(points, function(q) {
      first <- projection_best_block(q, stats)
      # The best direction and its value travel with the rows, so that the
      # blocks of the search need nothing else.
      state <- cbind(q, starting_directions(stats$u, first$index, d), first$value)
      1 / (1 + run_blocks(state, refine_compute(data, z, "projection", start)))
    })
  } else {
    evaluate_rows(points, function(q) {
      first <- tukey_shared_best(q, data, u)
      state <- cbind(q, starting_directions(u, first$index, d), first$value)
      run_blocks(state, refine_compute(data, z, "tukey", start)) / nrow(data)
    })
  }
}

# Rows `index` of u, zero where the index is 0 (no direction).
starting_directions <- function(u, index, d) {
  out <- matrix(0, length(index), d)
  out[index > 0L, ] <- u[index[index > 0L], , drop = FALSE]
  out
}

# Best count of each row of q over the shared directions u and the index of
# a direction attaining it (count and index 0 for a row with an infinite
# coordinate), the directions taken in groups that bound the memory.
tukey_shared_best <- function(q, data, u) {
  n <- nrow(data)
  value <- rep(n, nrow(q))
  index <- integer(nrow(q))
  for (g in index_chunks(nrow(u), shared_sorted_block %/% (2 * n))) {
    ug <- u[g, , drop = FALSE]
    got <- shared_best_block(q, ug, sorted_projections(data, ug), n)
    better <- got$value < value | index == 0L
    value[better] <- got$value[better]
    index[better] <- ifelse(got$index[better] > 0L, g[pmax(1L, got$index[better])], 0L)
    check_interrupt()
  }
  list(value = value, index = index)
}

# The best count and the index of a direction attaining it for each row of
# q over the directions u.
shared_best_block <- function(q, u, sorted, n) {
  m <- nrow(q)
  value <- numeric(m)
  index <- integer(m)
  finite <- rowSums(!is.finite(q)) == 0L
  q <- q[finite, , drop = FALSE]
  best <- rep(n + 1, nrow(q))
  at <- integer(nrow(q))
  for (rows in index_chunks(nrow(q), shared_pair_block)) {
    mr <- length(rows)
    for (k in index_chunks(nrow(u), shared_pair_block %/% mr)) {
      h <- project_in_order(q[rows, , drop = FALSE], u[k, , drop = FALSE])
      count <- shared_pair_counts(h, k, sorted, n)
      j <- max.col(-count, ties.method = "first")
      top <- count[cbind(seq_len(mr), j)]
      better <- top < best[rows]
      best[rows[better]] <- top[better]
      at[rows[better]] <- k[j[better]]
    }
  }
  value[finite] <- best
  index[finite] <- at
  list(value = value, index = index)
}

# Largest outlyingness of each row of q over the directions of `stats` and
# the index of a direction attaining it (0 when there is none).
projection_best_block <- function(q, stats) {
  m <- nrow(q)
  value <- numeric(m)
  index <- integer(m)
  finite <- rowSums(!is.finite(q)) == 0L
  value[!finite] <- Inf
  q <- q[finite, , drop = FALSE]
  best <- numeric(nrow(q))
  at <- integer(nrow(q))
  size <- max(1L, shared_pair_block %/% max(1L, nrow(stats$u)))
  for (rows in index_chunks(nrow(q), size)) {
    mr <- length(rows)
    for (k in index_chunks(nrow(stats$u), shared_pair_block %/% mr)) {
      h <- project_in_order(q[rows, , drop = FALSE], stats$u[k, , drop = FALSE])
      o <- abs(h - rep(stats$med[k], each = mr)) / rep(stats$mad[k], each = mr)
      j <- max.col(o, ties.method = "first")
      top <- o[cbind(seq_len(mr), j)]
      better <- top > best[rows]
      best[rows[better]] <- top[better]
      at[rows[better]] <- k[j[better]]
    }
  }
  value[finite] <- best
  index[finite] <- at
  list(value = value, index = index)
}

# The search for the rows of `state`: the point's d coordinates, its best
# direction so far (d) and that direction's value (a count or an
# outlyingness). Returns the best value found: the smallest count, the
# largest outlyingness.
refine_block <- function(state, data, z, notion, start) {
  d <- ncol(data)
  q <- state[, seq_len(d), drop = FALSE]
  u <- state[, d + seq_len(d), drop = FALSE]
  value <- state[, 2L * d + 1L]
  # Points with an infinite coordinate are already settled (count 0,
  # outlyingness Inf), as are points without any usable direction.
  live <- which(rowSums(!is.finite(q)) == 0L & is.finite(value) & rowSums(u^2) > 0)
  if (notion == "tukey") live <- live[value[live] > 0]
  c <- refine_candidates[[notion]]
  radius <- rep(refine_radius[[notion]] * direction_spacing(start, d), nrow(q))
  for (round in seq_len(refine_rounds[[notion]])) {
    if (length(live) == 0L) break
    zr <- z[(round - 1L) * c + seq_len(c), , drop = FALSE]
    ml <- length(live)
    # Candidates of point i are rows (i - 1) c + 1..c: its direction plus
    # its radius times each perturbation, normalised.
    cand <- u[rep(live, each = c), , drop = FALSE] +
      rep(radius[live], each = c) * zr[rep(seq_len(c), ml), , drop = FALSE]
    norm <- sqrt(rowSums(cand^2))
    cand <- cand / norm
    got <- if (notion == "tukey") {
      tukey_candidates_near(q[live, , drop = FALSE], u[live, , drop = FALSE],
                            radius[live], cand, data, c)
    } else {
      projection_candidates(q[live, , drop = FALSE], cand, data, c)
    }
    score <- matrix(if (notion == "tukey") -got$value else got$value, c)
    j <- max.col(t(score), ties.method = "first")
    pick <- (seq_len(ml) - 1L) * c + j
    top <- got$value[pick]
    moved <- if (notion == "tukey") top <= value[live] else top >= value[live]
    moved <- moved & is.finite(top)
    gained <- if (notion == "tukey") top < value[live] else top > value[live]
    gained <- gained & is.finite(top)
    take <- live[moved]
    u[take, ] <- got$sign[pick[moved]] * cand[pick[moved], , drop = FALSE]
    value[take] <- top[moved]
    radius[live] <- radius[live] * ifelse(gained, refine_grow, refine_shrink)
    radius[live] <- pmin(radius[live], 1)
    if (notion == "tukey") live <- live[value[live] > 0]
  }
  value
}

# Closed half-space counts of candidate directions: row i of q against
# candidates (i - 1) c + 1..c of `cand`, the smaller side of each
# hyperplane, with the sign that turns the candidate towards that side.
tukey_candidates <- function(q, cand, data, c) {
  n <- nrow(data)
  total <- nrow(cand)
  value <- numeric(total)
  sign <- numeric(total)
  for (k in index_chunks(total, max(c, (refine_pair_block %/% n) %/% c * c))) {
    p <- project_in_order(data, cand[k, , drop = FALSE])
    h <- project_rows_in_order(q[(k[1L] - 1L) %/% c + seq_len(length(k) %/% c), , drop = FALSE],
                               cand[k, , drop = FALSE], c)
    h <- rep(h, each = n)
    at_least <- colSums(p >= h)
    at_most <- colSums(p <= h)
    count <- pmin(at_least, at_most)
    # A projection that overflowed counts nothing.
    count[is.na(count)] <- Inf
    value[k] <- count
    sign[k] <- ifelse(at_most < at_least, -1, 1)
  }
  list(value = value, sign = sign)
}

# The same counts, visiting for each point only the observations near its
# hyperplane. With y = X_i - x, the candidates (u + r z) / |u + r z| of a
# point (|u| = |z| = 1) give y the sign of u.y whenever |u.y| > r |y|; only
# observations within that band (widened by a margin far above any rounding
# of these bounds) can change sides, and only for them is the candidate's
# projection computed, in the same order and hence with the same values as
# tukey_candidates(). Small radii leave few observations to visit.
tukey_candidates_near <- function(q, u, radius, cand, data, c) {
  n <- nrow(data)
  ml <- nrow(q)
  value <- numeric(ml * c)
  sign <- numeric(ml * c)
  data_norm <- sqrt(rowSums(data^2))
  for (rows in index_chunks(ml, max(1L, refine_pair_block %/% n))) {
    k <- rep((rows - 1L) * c, each = c) + seq_len(c)
    qr <- q[rows, , drop = FALSE]
    # u.y and a bound on |y|, from matrix products: only their signs and
    # sizes beyond the margin are used.
    along <- tcrossprod(data, u[rows, , drop = FALSE]) -
      rep(rowSums(qr * u[rows, , drop = FALSE]), each = n)
    q_norm <- sqrt(rowSums(qr^2))
    scale <- data_norm + rep(q_norm, each = n)
    dist2 <- rep(q_norm^2, each = n) + data_norm^2 - 2 * tcrossprod(data, qr)
    dist <- sqrt(pmax(dist2, 0) + 1e-12 * scale^2)
    r <- rep(radius[rows], each = n)
    near <- abs(along) <= r * dist + 1e-9 * (1 + r) * (dist + scale + 1)
    if (sum(near) > 0.3 * length(near)) {
      got <- tukey_candidates(qr, cand[k, , drop = FALSE], data, c)
      value[k] <- got$value
      sign[k] <- got$sign
      next
    }
    fixed_above <- colSums(along > 0 & !near)
    fixed_below <- colSums(along < 0 & !near)
    at <- which(near)
    obs <- (at - 1L) %% n + 1L
    point <- (at - 1L) %/% n + 1L
    # Every near observation against each of its point's c candidates.
    e_obs <- rep(obs, each = c)
    e_cand <- rep((point - 1L) * c, each = c) + seq_len(c)
    ck <- cand[k, , drop = FALSE]
    p <- data[e_obs, 1L] * ck[e_cand, 1L]
    for (j in seq_len(ncol(data))[-1L]) p <- p + data[e_obs, j] * ck[e_cand, j]
    h <- project_rows_in_order(qr, ck, c)[e_cand]
    nk <- length(k)
    at_least <- rep(fixed_above, each = c) + tabulate(e_cand[p >= h], nk)
    at_most <- rep(fixed_below, each = c) + tabulate(e_cand[p <= h], nk)
    count <- pmin(at_least, at_most)
    count[is.na(count)] <- Inf
    value[k] <- count
    sign[k] <- ifelse(at_most < at_least, -1, 1)
  }
  list(value = value, sign = sign)
}

# Outlyingness of row i of q along candidates (i - 1) c + 1..c, with the
# data's median and raw MAD on each candidate; -Inf where the MAD is below
# 1e-10 (such directions are skipped).
projection_candidates <- function(q, cand, data, c) {
  n <- nrow(data)
  total <- nrow(cand)
  value <- numeric(total)
  lo <- (n + 1L) %/% 2L
  hi <- n %/% 2L + 1L
  # As median_of(): the middle value, or the mean of the two middle ones.
  middle <- if (lo == hi) function(s) s[lo, ] else function(s) (s[lo, ] + s[hi, ]) * 0.5
  for (k in index_chunks(total, max(c, (refine_pair_block %/% n) %/% c * c))) {
    p <- project_in_order(data, cand[k, , drop = FALSE])
    med <- middle(sort_columns(p))
    mad <- middle(sort_columns(abs(p - rep(med, each = n))))
    h <- project_rows_in_order(q[(k[1L] - 1L) %/% c + seq_len(length(k) %/% c), , drop = FALSE],
                               cand[k, , drop = FALSE], c)
    o <- abs(h - med) / mad
    o[!(mad >= 1e-10) | is.na(o)] <- -Inf
    value[k] <- o
  }
  list(value = value, sign = rep(1, total))
}

# Projection of row i of q on each of its c candidates (rows (i - 1) c +
# 1..c of cand), summed over the coordinates in order as for the data.
project_rows_in_order <- function(q, cand, c) {
  x <- q[rep(seq_len(nrow(q)), each = c), , drop = FALSE]
  h <- x[, 1L] * cand[, 1L]
  for (j in seq_len(ncol(q))[-1L]) h <- h + x[, j] * cand[, j]
  h
}

# Block functions, built in small environments (they travel to the workers
# of a future plan with everything their environments hold).
refine_compute <- function(data, z, notion, start) {
  force(data)
  force(z)
  force(notion)
  force(start)
  function(rows, first_row) refine_block(rows, data, z, notion, start)
}
