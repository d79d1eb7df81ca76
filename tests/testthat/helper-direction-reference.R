# Plain-R reference of the random unit directions and of the adaptive Tukey
# and projection loops, for tiny cases. Built on the MT19937 reference in
# helper-mt19937.R; every sum is formed term by term in index order, as the
# native code does (R's sum() accumulates in long double).

# A stream that replays the given 32-bit outputs, then fails.
scripted_stream <- function(outputs) {
  pos <- 0L
  list(draw = function() {
    if (pos == length(outputs)) stop("scripted stream exhausted")
    pos <<- pos + 1L
    outputs[pos]
  })
}

sum_in_order <- function(terms) {
  total <- 0
  for (t in terms) total <- total + t
  total
}

# One direction of dimension d: Marsaglia's polar method, the spare normal of
# a pair kept for this call only, then division by the norm.
ref_random_unit_vector <- function(d, stream) {
  v <- numeric(d)
  spare <- NULL
  for (i in seq_len(d)) {
    if (!is.null(spare)) {
      v[i] <- spare
      spare <- NULL
      next
    }
    repeat {
      # stream_uniform() is in helper-mt19937.R.
      # nolint start: object_usage_linter.
      p <- 2 * stream_uniform(stream) - 1
      q <- 2 * stream_uniform(stream) - 1
      # nolint end
      s <- p * p + q * q
      if (s <= 1 && s != 0) break
    }
    f <- sqrt(-2 * log(s) / s)
    spare <- p * f
    v[i] <- q * f
  }
  norm <- sqrt(sum_in_order(v * v))
  if (norm < 1e-10) {
    v[1] <- 1
    return(v)
  }
  v / norm
}

# Projections of the rows of data on u, summed column by column.
ref_project <- function(data, u) {
  p <- data[, 1] * u[1]
  for (j in seq_len(ncol(data))[-1]) p <- p + data[, j] * u[j]
  p
}

ref_tukey_direction <- function(data, x, u) {
  n <- nrow(data)
  p <- ref_project(data, u)
  h <- sum_in_order(x * u)
  # NaN ranks after every number; every number ranks below a NaN h.
  r <- if (is.nan(h)) n else sum(!is.na(p) & p <= h)
  s <- if (is.nan(h)) sum(!is.na(p)) else sum(!is.na(p) & p < h)
  lower <- r / n
  upper <- 1 - min(r - 1, s) / n
  if (upper > 1) upper <- 1
  if (!(upper > 0)) upper <- 0
  if (upper < lower) upper else lower
}

ref_median_sorted <- function(v) {
  n <- length(v)
  if (n %% 2 == 1) v[n %/% 2 + 1] else (v[n / 2] + v[n / 2 + 1]) * 0.5
}

# Outlyingness along u; NA when the direction is skipped (MAD below 1e-10).
ref_projection_direction <- function(data, x, u) {
  p <- sort(ref_project(data, u), na.last = TRUE)
  med <- ref_median_sorted(p)
  mad <- ref_median_sorted(sort(abs(p - med), na.last = TRUE))
  if (!is.nan(mad) && mad < 1e-10) return(NA_real_)
  abs(sum_in_order(x * u) - med) / mad
}

# Value of one chunk: `size` directions drawn one after the other from one
# stream seeded with `seed`, folded by minimum (Tukey, from 1) or maximum
# (projection, from 0).
ref_chunk <- function(kind, data, x, seed, size) {
  # mt19937_stream() is in helper-mt19937.R.
  stream <- mt19937_stream(seed %% 2^32, block = 64L) # nolint: object_usage_linter.
  v <- if (kind == "tukey") 1 else 0
  for (t in seq_len(size)) {
    u <- ref_random_unit_vector(ncol(data), stream)
    if (kind == "tukey") {
      value <- ref_tukey_direction(data, x, u)
      if (value < v) v <- value
    } else {
      o <- ref_projection_direction(data, x, u)
      if (!is.na(o) && o > v) v <- o
    }
  }
  v
}

# A batch as one chunk ("one": one thread of the portable back end) or as
# single-index chunks ("single").
ref_batch <- function(kind, data, x, batch_seed, batch_size, chunking) {
  if (chunking == "one") return(ref_chunk(kind, data, x, batch_seed, batch_size))
  values <- vapply(seq_len(batch_size) - 1, function(j) {
    ref_chunk(kind, data, x, batch_seed + j, 1L)
  }, numeric(1))
  if (kind == "tukey") min(values) else max(values)
}

# The adaptive loop for one point; `seed` is the point seed in [0, 2^32).
ref_depth_single <- function(kind, data, x, batch_size, min_batches, patience, tol,
                             seed, chunking = "one") {
  running <- if (kind == "tukey") 1 else 0
  stable <- 0
  done <- 0
  batch_seed <- seed
  repeat {
    b <- ref_batch(kind, data, x, batch_seed, batch_size, chunking)
    done <- done + 1
    better <- if (kind == "tukey") b < running else b > running
    nxt <- if (better) b else running
    if (done >= min_batches) {
      change <- abs(running - nxt)
      if (running > 1e-10) change <- change / running
      stable <- if (change < tol) stable + 1 else 0
      if (stable >= patience || done >= 500) {
        return(if (kind == "tukey") nxt else 1 / (1 + nxt))
      }
    }
    running <- nxt
    batch_seed <- (batch_seed + batch_size) %% 2^32
  }
}

# Many points: row i (from 0) uses the point seed seed + 10000 i.
ref_depth <- function(kind, x, data, tol, batch_size, min_batches, patience, seed,
                      chunking = "one") {
  vapply(seq_len(nrow(x)), function(i) {
    ref_depth_single(kind, data, x[i, ], batch_size, min_batches, patience, tol,
                     (seed + 10000 * (i - 1)) %% 2^32, chunking)
  }, numeric(1))
}

# 30 points spread over the unit disc by a low-discrepancy rule, and query
# points inside, near the edge and outside: few enough observations for the
# reference, enough that the depths depend on the directions drawn.
direction_cloud <- function() {
  k <- 1:30
  radius <- sqrt((k * sqrt(2)) %% 1)
  angle <- 2 * pi * ((k * 0.6180339887) %% 1)
  list(data = cbind(radius * cos(angle), radius * sin(angle)),
       x = rbind(c(0.05, 0.1), c(0.5, -0.3), c(-0.2, 0.7), c(2, 0)))
}

# A 5-D cloud of 30 points and three query points, for the projections that
# sum more than two coordinates.
direction_cloud_5d <- function() {
  k <- seq_len(30 * 5)
  data <- matrix(((k * 0.7548776662) %% 1 + (k * 0.5698402910) %% 1) - 1, 30, 5)
  list(data = data, x = rbind(rep(0.05, 5), c(0.4, -0.3, 0.2, 0, 0.1), rep(1.5, 5)))
}

# Compiles tests/testthat/cpp/direction_check.cpp against the package's
# header from the source tree, once per session. NULL when the sources are
# not at hand (tests of an installed package).
direction_check_env <- local({
  cache <- NULL
  function() {
    if (is.null(cache)) {
      cache <<- compile_against_sources(test_path("cpp/direction_check.cpp"),
                                        "@VARNEX_HEADER@", "../../src/varnex_parallel.h")
    }
    cache
  }
})

# The compiled direction checks, or a skip where they cannot be had.
native_directions <- function() {
  testthat::skip_on_cran()
  testthat::skip_if_not_installed("Rcpp")
  env <- direction_check_env()
  if (is.null(env)) testthat::skip("package sources not at hand")
  env
}
