# Independent reference of the random streams, written in plain R: the
# 32-bit Mersenne Twister (MT19937) with its standard seeding, and the
# uniform draw built from two of its outputs. Unsigned 32-bit values are held
# as doubles in [0, 2^32).

# Bitwise operations on 16-bit halves: R's integers cannot hold every
# 32-bit pattern.
u32_bitw <- function(f, a, b) {
  f(floor(a / 65536), floor(b / 65536)) * 65536 + f(a %% 65536, b %% 65536)
}
u32_xor <- function(a, b) u32_bitw(bitwXor, a, b)
u32_and <- function(a, b) u32_bitw(bitwAnd, a, b)
u32_shr <- function(a, k) floor(a / 2^k)
u32_shl <- function(a, k) (a * 2^k) %% 2^32
# (a * b) mod 2^32 without losing bits: split b into 16-bit halves.
u32_mul <- function(a, b) {
  lo <- b %% 65536
  hi <- floor(b / 65536)
  ((a * lo) %% 2^32 + ((a * hi) %% 65536) * 65536) %% 2^32
}

# The first k outputs of MT19937 seeded with `seed` (0 <= seed < 2^32).
mt19937_outputs <- function(seed, k) {
  n <- 624L
  m <- 397L
  mt <- numeric(n)
  mt[1] <- seed %% 2^32
  for (i in 2:n) {
    prev <- mt[i - 1]
    mt[i] <- (u32_mul(u32_xor(prev, u32_shr(prev, 30)), 1812433253) + (i - 1)) %% 2^32
  }
  out <- numeric(k)
  idx <- n
  for (t in seq_len(k)) {
    if (idx == n) {
      for (i in 0:(n - 1)) {
        y <- (mt[i + 1] - mt[i + 1] %% 2^31) + mt[(i + 1) %% n + 1] %% 2^31
        v <- u32_xor(mt[(i + m) %% n + 1], u32_shr(y, 1))
        if (y %% 2 == 1) v <- u32_xor(v, 2567483615)  # 0x9908b0df
        mt[i + 1] <- v
      }
      idx <- 0L
    }
    y <- mt[idx + 1]
    idx <- idx + 1L
    y <- u32_xor(y, u32_shr(y, 11))
    y <- u32_xor(y, u32_and(u32_shl(y, 7), 2636928640))   # 0x9d2c5680
    y <- u32_xor(y, u32_and(u32_shl(y, 15), 4022730752))  # 0xefc60000
    y <- u32_xor(y, u32_shr(y, 18))
    out[t] <- y
  }
  out
}

# A stream object: draw() returns the next 32-bit output. Outputs are made in
# blocks so that a test can draw as many as it needs.
mt19937_stream <- function(seed, block = 700L) {
  buffer <- mt19937_outputs(seed, block)
  pos <- 0L
  list(draw = function() {
    if (pos == length(buffer)) {
      buffer <<- mt19937_outputs(seed, 2L * length(buffer))
    }
    pos <<- pos + 1L
    buffer[pos]
  })
}

# Uniform in [0, 1) from two consecutive outputs a, b: (a + b 2^32) / 2^64.
stream_uniform <- function(stream) {
  a <- stream$draw()
  b <- stream$draw()
  u <- (a + b * 2^32) / 2^64
  if (u == 1) u <- 1 - 2^-53
  u
}
