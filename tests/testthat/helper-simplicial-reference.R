# Plain-R reference of the simplicial depth estimate, built on the MT19937
# reference stream of helper-mt19937.R: the multiply-and-reject index draw,
# the partial Fisher-Yates shuffle whose arrangement carries over between the
# simplices of a chunk, and the batch loop with its relative-standard-error
# stop. Indices are 0-based, as in the native code.

# Uniform j in {i, ..., n - 1} from 32-bit outputs: the 64-bit product
# u * w split so that every step is exact in doubles.
ref_draw_index <- function(stream, i, n) {
  w <- n - i
  mul <- function(u) {
    a <- (u %% 65536) * w              # < 2^47
    b <- floor(u / 65536) * w          # < 2^47
    s <- (b %% 65536) * 65536 + a      # < 2^48
    c(high = floor(b / 65536) + floor(s / 2^32), low = s %% 2^32)
  }
  p <- mul(stream$draw())
  if (p[["low"]] < w) {
    threshold <- (2^32 - w) %% w
    while (p[["low"]] < threshold) p <- mul(stream$draw())
  }
  i + p[["high"]]
}

# Closed-simplex membership by a plain linear solve. The tests keep their
# points away from faces; a point within rounding of one would make the
# reference ambiguous, so it is refused.
ref_in_simplex <- function(simplex, x) {
  d <- ncol(simplex)
  if (d == 0) return(TRUE)
  edges <- t(simplex[-1, , drop = FALSE]) - simplex[1, ]
  lambda <- solve(edges, x - simplex[1, ])
  if (min(abs(c(lambda, 1 - sum(lambda)))) < 1e-9) stop("query point too close to a face")
  all(lambda >= 0) && sum(lambda) <= 1
}

# Number of the `len` simplices of one chunk, drawn from the stream seeded
# with `seed`, that contain x.
ref_chunk_hits <- function(data, x, seed, len) {
  n <- nrow(data)
  d <- ncol(data)
  # mt19937_stream() is in helper-mt19937.R.
  stream <- mt19937_stream(seed %% 2^32, block = 16L) # nolint: object_usage_linter.
  perm <- 0:(n - 1)  # set once per chunk, not per simplex
  hits <- 0
  for (t in seq_len(len)) {
    for (i in 0:d) {
      j <- ref_draw_index(stream, i, n)
      perm[c(i, j) + 1] <- perm[c(j, i) + 1]
    }
    if (ref_in_simplex(data[perm[seq_len(d + 1)] + 1, , drop = FALSE], x)) hits <- hits + 1
  }
  hits
}

# Depth of every row of x. `chunks` is "batch" for one chunk per batch (one
# portable thread) or "index" for one chunk per simplex (the default back end
# with batches of up to 64).
ref_simplicial <- function(x, data, tol, batch_size, min_batches, max_batches, seed,
                           chunks = c("batch", "index")) {
  chunks <- match.arg(chunks)
  vapply(seq_len(nrow(x)), function(row) {
    point <- x[row, ]
    batch_seed <- (seed + 10000 * (row - 1)) %% 2^32
    hits <- 0
    draws <- 0
    k <- 0
    repeat {
      hits <- hits + if (chunks == "batch") {
        ref_chunk_hits(data, point, batch_seed, batch_size)
      } else {
        sum(vapply(seq_len(batch_size) - 1, function(j) {
          ref_chunk_hits(data, point, batch_seed + j, 1)
        }, numeric(1)))
      }
      draws <- draws + batch_size
      k <- k + 1
      if (k >= min_batches) {
        p <- hits / draws
        rse <- sqrt(((1 - p) * p) / draws) / max(p, 1e-6)
        if (rse < tol || k >= max_batches) break
      }
      batch_seed <- (batch_seed + batch_size) %% 2^32
    }
    hits / draws
  }, numeric(1))
}

# Exact simplicial depth of the rows of x in the plane: the share of all
# triangles of distinct observations whose closed hull holds the point.
ref_exact_simplicial_2d <- function(x, data) {
  tri <- utils::combn(nrow(data), 3)
  apply(x, 1, function(point) {
    mean(apply(tri, 2, function(v) ref_in_simplex(data[v, ], point)))
  })
}

# Six observations in general position and queries well inside, outside and
# in between: no query lies near a face of any of the 20 triangles.
sd_data <- matrix(c(0.1, 2.3, 1.7, -1.4, 0.6, -0.9,
                    0.2, 0.4, 2.1, 1.3, -1.8, -0.5), ncol = 2)
sd_query <- matrix(c(0.31, 0.77, -0.42, 3.5,
                     0.27, 0.35, 0.18, 3.5), ncol = 2)
