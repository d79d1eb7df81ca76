# Tukey and projection depth with directions shared by all query points:
# the directions are drawn once from the seed, the data are projected once
# per direction and their order statistics computed once, and every query
# point is then evaluated against them. The depth of the whole sample costs
# (n + m) D d plus D n log n instead of m n D d.
#
# A point's value depends on the seed and the number of directions only,
# never on which other points are asked for or on how they are divided into
# blocks: every projection is a sum over the coordinates in their order
# (no BLAS kernel whose rounding could depend on the shape of the block),
# and the minimum or maximum over directions is exact.

# Largest number of (point, direction) pairs held at once.
shared_pair_block <- 2^20

# Largest number of sorted data projections held at once for the Tukey
# depth; more directions are taken in groups, one pass over the points each.
shared_sorted_block <- 2^22

# `count` unit directions in d dimensions, drawn from R's Mersenne-Twister
# generator with inversion for normal deviates, seeded with `seed`, in a
# local state: the user's generator, its kind and its state are restored
# afterwards. Direction k uses the k-th d normal deviates, so the first D
# directions of a larger draw are those of a draw of D.
shared_directions <- function(count, d, seed) {
  global <- globalenv()
  had_seed <- exists(".Random.seed", envir = global, inherits = FALSE)
  old_seed <- if (had_seed) get(".Random.seed", envir = global, inherits = FALSE)
  old_kind <- RNGkind()
  on.exit({
    RNGkind(old_kind[1L], old_kind[2L], old_kind[3L])
    if (had_seed) {
      assign(".Random.seed", old_seed, envir = global)
    } else if (exists(".Random.seed", envir = global, inherits = FALSE)) {
      rm(".Random.seed", envir = global)
    }
  })
  # The 32-bit seed as R's signed integer; -2^31 has no R integer and is
  # taken as 2^31 - 1.
  s <- if (is.na(seed)) .Machine$integer.max else seed
  set.seed(s, kind = "Mersenne-Twister", normal.kind = "Inversion",
           sample.kind = "Rejection")
  z <- matrix(stats::rnorm(count * d), nrow = count, ncol = d, byrow = TRUE)
  norm2 <- z[, 1L]^2
  for (j in seq_len(d)[-1L]) norm2 <- norm2 + z[, j]^2
  z / sqrt(norm2)
}

# Projections of the rows of a (k x d) on the directions u (D x d), as a
# k x D matrix: sum_j a[, j] * u[, j], accumulated in coordinate order. Each
# term is an outer product, whose elements are single correctly rounded
# products whatever the BLAS.
project_in_order <- function(a, u) {
  p <- a[, 1L, drop = FALSE] %*% t(u[, 1L])
  for (j in seq_len(ncol(a))[-1L]) {
    p <- p + a[, j, drop = FALSE] %*% t(u[, j])
  }
  p
}

# Each column of p sorted ascending, by one radix sort over all columns.
sort_columns <- function(p) {
  column <- rep(seq_len(ncol(p)), each = nrow(p))
  p[] <- p[order(column, p, method = "radix")]
  p
}

# Median of v: the middle value, or the mean of the two middle values for
# an even length, by partial sorting.
median_of <- function(v) {
  n <- length(v)
  if (n %% 2L == 1L) {
    mid <- (n + 1L) %/% 2L
    return(sort.int(v, partial = mid)[mid])
  }
  lo <- n %/% 2L
  s <- sort.int(v, partial = c(lo, lo + 1L))
  (s[lo] + s[lo + 1L]) * 0.5
}

# Splits 1..total into consecutive chunks of at most `size`.
index_chunks <- function(total, size) {
  if (total == 0L) return(list())
  size <- max(1L, as.integer(size))
  split(seq_len(total), ceiling(seq_len(total) / size))
}

# Median and raw MAD of the data's projection on every direction, in chunks
# of directions; directions whose MAD is below 1e-10 are dropped (the
# routine skips them).
projection_direction_stats <- function(data, u) {
  n <- nrow(data)
  med <- numeric(nrow(u))
  mad <- numeric(nrow(u))
  for (k in index_chunks(nrow(u), shared_pair_block %/% n)) {
    # One matrix product: its rounding may differ from the coordinate order
    # in the last bits, which moves no count here (unlike the Tukey depth's
    # ties), and depends on the data and the directions only.
    p <- tcrossprod(data, u[k, , drop = FALSE])
    for (j in seq_along(k)) {
      med[k[j]] <- median_of(p[, j])
      mad[k[j]] <- median_of(abs(p[, j] - med[k[j]]))
    }
  }
  keep <- !(mad < 1e-10)
  list(u = u[keep, , drop = FALSE], med = med[keep], mad = mad[keep])
}

# Largest outlyingness |u.x - med| / MAD of each row of q over the
# directions of `stats`; 0 when no direction is left.
projection_shared_block <- function(q, stats) projection_best_block(q, stats)$value

# Sorted data projections on the directions u, one column per direction,
# padded below with +Inf to 2^k - 1 rows so that a binary search needs no
# bound checks. Projected and sorted a few hundred directions at a time:
# small pieces stay in the cache and spare the allocator the page faults of
# one large matrix.
sorted_projections <- function(data, u) {
  n <- nrow(data)
  rows <- as.integer(2^ceiling(log2(n + 1)) - 1)
  out <- matrix(Inf, rows, nrow(u))
  for (k in index_chunks(nrow(u), max(1L, 2^18 %/% n))) {
    out[seq_len(n), k] <- sort_columns(project_in_order(data, u[k, , drop = FALSE]))
  }
  out
}

# Number of observations whose projection is at most h (strict = FALSE) or
# below h (strict = TRUE), for pairs of a finite or infinite value h and
# the offset `base` of its column in `sorted` (from sorted_projections(), n
# observations): one binary search for all pairs at once, a vector operation
# per halving step. The cost is that of the pairs asked for, whatever the
# number of observations (findInterval() would first check each table's
# order, O(n) per call).
count_sorted <- function(sorted, n, base, h, strict = FALSE) {
  pos <- base
  step <- (nrow(sorted) + 1L) %/% 2L
  while (step >= 1L) {
    cand <- pos + step
    pos <- pos + step * (if (strict) sorted[cand] < h else sorted[cand] <= h)
    step <- step %/% 2L
  }
  # The padding counts only for h = +Inf.
  pmin(pos - base, n)
}

# Closed half-space counts min(#{p <= h}, #{p >= h}) of the projections h
# (an mr x K matrix) on the directions k, whose n sorted data projections
# are columns k of `sorted` (from sorted_projections()); an mr x K matrix.
shared_pair_counts <- function(h, k, sorted, n) {
  mr <- nrow(h)
  base <- rep((k - 1L) * nrow(sorted), each = mr)
  at_most <- count_sorted(sorted, n, base, h)
  below <- at_most
  # Only where h equals an observation's projection do the two counts
  # differ.
  tie <- which(at_most > 0L)
  tie <- tie[sorted[base[tie] + at_most[tie]] == h[tie]]
  if (length(tie) > 0L) {
    below[tie] <- count_sorted(sorted, n, base[tie], h[tie], strict = TRUE)
  }
  matrix(pmin(at_most, n - below), mr)
}

# Smallest closed half-space count of each row of q over the directions u,
# whose n sorted data projections are the columns of `sorted` (from
# sorted_projections()).
tukey_shared_block <- function(q, u, sorted, n) {
  m <- nrow(q)
  out <- numeric(m)
  finite <- rowSums(!is.finite(q)) == 0L
  q <- q[finite, , drop = FALSE]
  best <- rep(n, nrow(q))
  for (rows in index_chunks(nrow(q), shared_pair_block)) {
    mr <- length(rows)
    for (k in index_chunks(nrow(u), shared_pair_block %/% mr)) {
      h <- project_in_order(q[rows, , drop = FALSE], u[k, , drop = FALSE])
      count <- shared_pair_counts(h, k, sorted, n)
      top <- count[cbind(seq_len(mr), max.col(-count, ties.method = "first"))]
      best[rows] <- pmin(best[rows], top)
    }
  }
  out[finite] <- best
  out
}

# Depth of the prepared points with `count` shared directions.
shared_direction_depth <- function(points, notion, count, seed) {
  data <- unname(points$data)
  u <- shared_directions(count, ncol(data), seed)
  if (notion == "projection") {
    compute <- shared_projection_compute(projection_direction_stats(data, u))
    return(evaluate_rows(points, function(q) 1 / (1 + run_blocks(q, compute))))
  }
  n <- nrow(data)
  groups <- index_chunks(count, shared_sorted_block %/% (2 * n))
  evaluate_rows(points, function(q) {
    best <- NULL
    for (g in groups) {
      ug <- u[g, , drop = FALSE]
      compute <- shared_tukey_compute(ug, sorted_projections(data, ug), n)
      k <- run_blocks(q, compute)
      best <- if (is.null(best)) k else pmin(best, k)
    }
    best / n
  })
}

# The block functions, built in small environments since they travel to the
# workers of a future plan with everything their environments hold.
shared_projection_compute <- function(stats) {
  force(stats)
  function(rows, first_row) projection_shared_block(rows, stats)
}

shared_tukey_compute <- function(u, sorted, n) {
  force(u)
  force(sorted)
  force(n)
  function(rows, first_row) tukey_shared_block(rows, u, sorted, n)
}
