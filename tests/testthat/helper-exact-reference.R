# Brute-force exact depths for small samples with small whole coordinates,
# where every product below is an exact integer.

# Tukey depth over closed half-planes through x: the fewest observations u.v >= 0
# over normals u. Besides the normals of the lines through x and each
# observation, it tries those lines turned a little either way (delta much
# smaller than any non-zero cross product), which reach every generic line.
brute_tukey_2d <- function(x, data, delta = 1e-7) {
  vapply(seq_len(nrow(x)), function(k) {
    v <- sweep(data, 2, x[k, ])
    normals <- list()
    for (j in seq_len(nrow(v))) {
      perp <- c(-v[j, 2], v[j, 1])
      for (s in c(-1, 1)) for (t in c(0, -delta, delta)) {
        normals[[length(normals) + 1L]] <- s * (perp + t * v[j, ])
      }
    }
    normals[[length(normals) + 1L]] <- c(1, 0)
    counts <- vapply(normals, function(u) sum(v %*% u >= 0), numeric(1))
    min(counts) / nrow(data)
  }, numeric(1))
}

brute_tukey_1d <- function(x, data) {
  vapply(x, function(p) min(sum(data <= p), sum(data >= p)) / length(data), numeric(1))
}

# Share of triangles with non-collinear vertices that hold x in their closed
# hull, by enumerating every triple.
brute_simplicial_2d <- function(x, data) {
  tri <- utils::combn(nrow(data), 3)
  a <- data[tri[1, ], , drop = FALSE]
  b <- data[tri[2, ], , drop = FALSE]
  c <- data[tri[3, ], , drop = FALSE]
  orient <- function(p, q, r) {
    (q[, 1] - p[, 1]) * (r[, 2] - p[, 2]) - (q[, 2] - p[, 2]) * (r[, 1] - p[, 1])
  }
  area <- orient(a, b, c)
  vapply(seq_len(nrow(x)), function(k) {
    p <- matrix(x[k, ], nrow(a), 2, byrow = TRUE)
    o <- cbind(orient(a, b, p), orient(b, c, p), orient(c, a, p))
    inside <- (rowSums(o >= 0) == 3 | rowSums(o <= 0) == 3) & area != 0
    sum(inside) / ncol(tri)
  }, numeric(1))
}

brute_simplicial_1d <- function(x, data) {
  pairs <- utils::combn(length(data), 2)
  lo <- pmin(data[pairs[1, ]], data[pairs[2, ]])
  hi <- pmax(data[pairs[1, ]], data[pairs[2, ]])
  vapply(x, function(p) sum(lo <= p & p <= hi & lo < hi) / ncol(pairs), numeric(1))
}

# Tukey depth over closed half-spaces through x in three dimensions, by
# symbolic perturbation with exact integer arithmetic (coordinates are
# doubled, so halves stay whole). The fewest observations lie in an open
# cell of the arrangement of the planes v_i^perp on the sphere of normals,
# and every such cell has a vertex u0 = +-(v_j x v_i) in its closure; near
# u0 the cells are the sectors between the lines v_l^perp (l with
# u0.v_l = 0) of the plane orthogonal to u0, each next to some half-line
# t = +-(u0 x v_l). So u0 + delta (t + eta v_l), delta >> eta > 0 small,
# reaches every cell; the sign of u.v_k is that of the first non-zero of
# u0.v_k, t.v_k, v_l.v_k. With no two non-parallel differences, the cells
# are the two half-spaces of normal +-v.
brute_tukey_3d <- function(x, data) {
  vapply(seq_len(nrow(x)), function(k) {
    brute_tukey_3d_count(2 * sweep(data, 2, x[k, ])) / nrow(data)
  }, numeric(1))
}

cross_3d <- function(a, b) {
  c(a[2] * b[3] - a[3] * b[2], a[3] * b[1] - a[1] * b[3], a[1] * b[2] - a[2] * b[1])
}

# The fewest differences v (rows, whole numbers) in a closed half-space.
brute_tukey_3d_count <- function(v) {
  live <- which(rowSums(v != 0) > 0)
  if (length(live) == 0L) {
    return(nrow(v))
  }
  u <- v[live[1L], ]
  best <- min(sum(v %*% u >= 0), sum(v %*% -u >= 0))
  for (j in live) for (i in live) {
    u0 <- cross_3d(v[j, ], v[i, ])
    if (any(u0 != 0)) {
      best <- min(best, brute_tukey_3d_vertex(v, live, u0))
    }
  }
  best
}

# The fewest differences over the cells around the vertex +-u0.
brute_tukey_3d_vertex <- function(v, live, u0) {
  first <- drop(v %*% u0)
  best <- nrow(v)
  for (l in live[first[live] == 0]) {
    second <- drop(v %*% cross_3d(u0, v[l, ]))
    third <- drop(v %*% v[l, ])
    for (s in c(-1, 1)) for (t in c(-1, 1)) for (e in c(-1, 1)) {
      lex <- ifelse(first != 0, s * first, ifelse(second != 0, t * second, e * third))
      best <- min(best, sum(lex >= 0))
    }
  }
  best
}
