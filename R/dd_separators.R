# Separators on the DD-plot: for each pair of classes (a, b), a rule on the
# two coordinates u = depth in a, v = depth in b of a point. Several classes
# vote pairwise.

dd_separators <- c("knn", "polynomial", "maxdepth")

resolve_separator <- function(separator, call = NULL) {
  if (!is_scalar(separator, is.character)) {
    abort_varnex("`separator` must be one of \"knn\", \"polynomial\" or \"maxdepth\".",
                 "varnex_error_argument", call)
  }
  key <- gsub("[[:space:]_-]", "", tolower(separator))
  hit <- dd_separators[startsWith(dd_separators, key)]
  if (!nzchar(key) || length(hit) != 1L) {
    abort_varnex(sprintf("Unknown `separator` \"%s\"; use \"knn\", \"polynomial\" or \"maxdepth\".",
                         separator), "varnex_error_argument", call)
  }
  hit
}

# Folds for cross-validation without random numbers: the i-th member of each
# class goes to fold i modulo `folds`, so every fold holds every class.
class_folds <- function(y, folds) {
  rank_in_class <- stats::ave(seq_along(y), y, FUN = seq_along)
  (rank_in_class - 1L) %% folds + 1L
}

# ---- polynomial separator (Li, Cuesta-Albertos and Liu 2012) ----
#
# The point goes to b when v > r(u) = a_1 u + ... + a_k u^k (a polynomial
# through the origin), or, in the swapped orientation, to a when
# u > r(v). The coefficients minimise the training error; as the error is a
# step function they minimise a smoothed error (a logistic sigmoid of
# growing steepness) from several starts and keep the coefficients of least
# training error.

# Training error counts of every column of coefficients `coefs` (k x s).
poly_errors <- function(u_pow, v, y, coefs) {
  g <- v - u_pow %*% coefs
  colSums((g > 0) != (y > 0))
}

fit_polynomial <- function(u, v, y, degree) {
  u_pow <- outer(u, seq_len(degree), `^`)
  starts <- cbind(c(1, rep(0, degree - 1L)))  # the maximum-depth rule
  # Polynomials through `degree` observations, from a fixed stream.
  usable <- which(u > 0)
  if (length(usable) >= degree) {
    picks <- with_fixed_seed(degree, replicate(60L, sample(usable, degree), simplify = TRUE))
    picks <- matrix(picks, nrow = degree)
    for (j in seq_len(ncol(picks))) {
      a <- tryCatch(solve(u_pow[picks[, j], , drop = FALSE], v[picks[, j]]),
                    error = function(e) NULL)
      if (!is.null(a) && all(is.finite(a))) starts <- cbind(starts, a)
    }
  }
  # Logistic regression of the class on (v, u, ..., u^k), turned into v > r(u).
  w <- tryCatch(suppressWarnings(stats::glm.fit(cbind(v, u_pow), as.numeric(y > 0),
                                                family = stats::binomial())$coefficients),
                error = function(e) NULL)
  if (!is.null(w) && all(is.finite(w)) && w[1L] > 0) {
    starts <- cbind(starts, -w[-1L] / w[1L])
  }
  err <- poly_errors(u_pow, v, y, starts)
  best <- starts[, order(err)[seq_len(min(3L, ncol(starts)))], drop = FALSE]
  # Steepness in units of the spread of v, so that the smoothing suits every
  # notion's scale of depth.
  spread <- max(stats::sd(v), 1e-8)
  candidates <- best
  for (j in seq_len(ncol(best))) {
    a <- best[, j]
    for (steep in c(20, 200) / spread) {
      loss <- function(a) mean(stats::plogis(-steep * y * (v - u_pow %*% a)))
      grad <- function(a) {
        p <- stats::plogis(-steep * y * (v - u_pow %*% a))
        colMeans(as.vector(p * (1 - p) * steep * y) * u_pow)
      }
      a <- stats::optim(a, loss, grad, method = "BFGS", control = list(maxit = 100L))$par
      candidates <- cbind(candidates, a)
    }
  }
  err <- poly_errors(u_pow, v, y, candidates)
  list(coef = unname(candidates[, which.min(err)]), error = min(err) / length(y))
}

# g > 0 means class b.
poly_decision <- function(model, u, v) {
  if (model$swap) {
    tmp <- u
    u <- v
    v <- tmp
  }
  g <- v - outer(u, seq_along(model$coef), `^`) %*% model$coef
  g <- as.vector(g)
  if (model$swap) -g else g
}

# Degree (1 to max_degree) and orientation by cross-validation over `folds`
# class-balanced folds; ties go to the lower degree.
train_polynomial <- function(u, v, y, max_degree, folds) {
  fold <- class_folds(y, folds)
  grid <- expand.grid(degree = seq_len(max_degree), swap = c(FALSE, TRUE))
  cv <- numeric(nrow(grid))
  for (g in seq_len(nrow(grid))) {
    swap <- grid$swap[g]
    uu <- if (swap) v else u
    vv <- if (swap) u else v
    yy <- if (swap) -y else y
    wrong <- 0
    for (f in unique(fold)) {
      held <- fold == f
      m <- fit_polynomial(uu[!held], vv[!held], yy[!held], grid$degree[g])
      pred <- vv[held] - outer(uu[held], seq_along(m$coef), `^`) %*% m$coef
      wrong <- wrong + sum((pred > 0) != (yy[held] > 0))
    }
    cv[g] <- wrong / length(y)
  }
  pick <- which.min(cv)
  swap <- grid$swap[pick]
  m <- if (swap) fit_polynomial(v, u, -y, grid$degree[pick]) else
    fit_polynomial(u, v, y, grid$degree[pick])
  list(coef = m$coef, swap = swap, degree = grid$degree[pick], cv_error = cv[pick])
}

# ---- k nearest neighbours in the DD-plot ----

# For each query row, the number of class-b points among its k nearest
# training points, for k = 1..k_max (a matrix, one column per k). Distances
# are Euclidean in the DD-plot; equal distances go by training order. With
# `leave_out`, query i is training point i and is not its own neighbour.
knn_counts <- function(train, is_b, query, k_max, leave_out = FALSE) {
  m <- nrow(query)
  out <- matrix(0, m, k_max)
  if (m == 0L) {
    return(out)
  }
  upper <- upper.tri(diag(k_max), diag = TRUE) * 1
  block <- max(1L, floor(2e6 / max(1L, nrow(train))))
  for (start in seq(1L, m, by = block)) {
    rows <- start:min(m, start + block - 1L)
    dist <- outer(query[rows, 1L], train[, 1L], `-`)^2 +
      outer(query[rows, 2L], train[, 2L], `-`)^2
    if (leave_out) {
      dist[cbind(seq_along(rows), rows)] <- Inf
    }
    ord <- order(as.vector(row(dist)), as.vector(dist))
    nearest <- matrix(as.vector(col(dist))[ord], nrow = length(rows), byrow = TRUE)
    labels_b <- matrix(is_b[nearest[, seq_len(k_max), drop = FALSE]], nrow = length(rows))
    out[rows, ] <- labels_b %*% upper
  }
  out
}

# k (odd, so that two classes cannot tie) by leave-one-out error.
train_knn <- function(u, v, y) {
  train <- cbind(u, v)
  is_b <- y > 0
  k_max <- min(length(y) - 1L, max(1L, ceiling(2 * sqrt(length(y)))))
  counts <- knn_counts(train, is_b, train, k_max, leave_out = TRUE)
  ks <- seq(1L, k_max, by = 2L)
  pred_b <- sweep(counts[, ks, drop = FALSE], 2L, ks / 2, ">")
  err <- colMeans(pred_b != is_b)
  k <- ks[which.min(err)]
  list(train = train, is_b = is_b, k = k, cv_error = min(err))
}

knn_decision <- function(model, u, v) {
  counts <- knn_counts(model$train, model$is_b, cbind(u, v), model$k)
  counts[, model$k] - model$k / 2
}

# ---- training and prediction over pairs of classes ----

# `dd` is the DD-plot of the training points (one column per class).
train_pairs <- function(dd, labels, separator, max_degree, folds) {
  lev <- levels(labels)
  k <- length(lev)
  pairs <- which(upper.tri(diag(k)), arr.ind = TRUE)
  pairs <- pairs[order(pairs[, 1L], pairs[, 2L]), , drop = FALSE]
  unname(lapply(split(pairs, seq_len(nrow(pairs))), function(ab) {
    keep <- labels %in% lev[ab]
    u <- dd[keep, ab[1L]]
    v <- dd[keep, ab[2L]]
    y <- ifelse(labels[keep] == lev[ab[2L]], 1, -1)
    model <- switch(separator,
                    polynomial = train_polynomial(u, v, y, max_degree, folds),
                    knn = train_knn(u, v, y))
    c(list(a = ab[1L], b = ab[2L]), model)
  }))
}

# Votes of every pair for the rows of `depths`. A row of depth zero in one
# class of the pair goes to the other; rows of zero depth in both
# (outsiders) take the pair's vote from `outsider`, the depths by the
# tie-break notion (NULL: the separator decides alone).
vote_pairs <- function(models, separator, depths, outsider) {
  votes <- matrix(0, nrow(depths), ncol(depths))
  for (model in models) {
    u <- depths[, model$a]
    v <- depths[, model$b]
    g <- switch(separator,
                polynomial = poly_decision(model, u, v),
                knn = knn_decision(model, u, v))
    to_b <- g > 0
    # Depth 0 in one class only (outside its convex hull, for the Tukey and
    # the simplicial depth) settles the pair: near the origin of the DD-plot
    # the separators would mix up (u, 0) and (0, v).
    to_b[u == 0 & v > 0] <- TRUE
    to_b[v == 0 & u > 0] <- FALSE
    out <- which(u == 0 & v == 0)
    if (length(out) > 0L && !is.null(outsider)) {
      alt <- outsider(out)
      to_b[out] <- alt[, model$b] > alt[, model$a]
    }
    votes[, model$b] <- votes[, model$b] + to_b
    votes[, model$a] <- votes[, model$a] + !to_b
  }
  votes
}
