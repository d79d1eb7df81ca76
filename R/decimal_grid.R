# Data recorded to a few decimals (0.01 degree, 0.1 cm) are not what binary
# floating point holds: 0.3 - 0.1 is not 0.2, so points collinear as written
# may not be collinear as stored. The exact engines therefore work on the
# common decimal grid of the values when there is one: times 10^k they are
# whole numbers, which doubles hold exactly, and so do their differences.

# Largest whole number a grid value may become: about 10 significant
# digits. A value this size is a whole number "within rounding" only if
# it is within 2^-16 of one, which continuous data essentially never are,
# and differences of such numbers stay far below 2^53.
grid_max_integer <- 2^35

# The common decimal grid of the finite values of the arguments (numeric
# vectors or matrices): the least k >= 0 such that every finite value times
# 10^k is a whole number to within rounding, with no whole number beyond
# grid_max_integer. Returns the arguments times 10^k and rounded (a list in
# their order, with their shapes; non-finite values as they were) with the
# attribute "decimals" = k, or NULL when there is no such grid.
decimal_grid <- function(...) {
  values <- list(...)
  finite <- unlist(lapply(values, function(v) v[is.finite(v)]), use.names = FALSE)
  if (length(finite) == 0L) {
    return(NULL)
  }
  top <- max(abs(finite))
  # A value that is a whole number at k decimals stays one at more, so each
  # k only needs to test the values that failed so far.
  left <- finite
  k <- 0L
  repeat {
    # 10^k is exact up to k = 22.
    if (k > 22L || top * 10^k > grid_max_integer) {
      return(NULL)
    }
    y <- left * 10^k
    # Written to k decimals, a value times 10^k is off a whole number by a
    # few rounding errors of the value's size at most.
    left <- left[abs(y - round(y)) > 2^-50 * abs(y)]
    if (length(left) == 0L) {
      break
    }
    k <- k + 1L
  }
  out <- lapply(values, function(v) {
    ok <- is.finite(v)
    v[ok] <- round(v[ok] * 10^k)
    v
  })
  structure(out, decimals = k)
}
