test_that("decimal_grid() finds the common number of decimals, or none", {
  grid <- varnex:::decimal_grid
  cases <- list(
    list(values = list(c(0.1, 0.25, -3)), decimals = 2L),
    list(values = list(c(1, 2, 300)), decimals = 0L),
    list(values = list(matrix(c(12.5, 0.001), 1), c(4, NA, Inf)), decimals = 3L),
    list(values = list(c(0, 0)), decimals = 0L),
    list(values = list(c(1e-12, 3e-13)), decimals = 13L),
    list(values = list(c(123456789.25, 0.5)), decimals = 2L)
  )
  for (case in cases) {
    g <- do.call(grid, case$values)
    expect_identical(attr(g, "decimals"), case$decimals)
    scaled <- unlist(g)
    expect_true(all(scaled[is.finite(scaled)] == round(scaled[is.finite(scaled)])))
  }
  # Shapes and non-finite values kept.
  g <- grid(matrix(c(0.1, 0.2, NA, 0.3), 2), c(Inf, 0.05))
  expect_identical(g[[1L]], matrix(c(10, 20, NA, 30), 2))
  expect_identical(g[[2L]], c(Inf, 5))
  # No grid: continuous values, too many significant digits, nothing finite.
  set.seed(1)
  expect_null(grid(rnorm(20)))
  expect_null(grid(c(0.1, 1 / 3)))
  expect_null(grid(c(1e11 + 0.5, 1)))
  expect_null(grid(c(NA, Inf)))
})

test_that("decimal data get the depths of the data as written", {
  # Whole-number fixture; divided by 10 or 100 some triples collinear as
  # written are not collinear in binary (0.3 - 0.1 is not 0.2).
  data <- cbind(c(2, 8, 2, 3, 6, 2, 5, 5, 5), c(7, 5, 7, 8, 8, 3, 2, 7, 7))
  x <- cbind(c(2, 8, 5, 2), c(1, 2, 4, 7))
  expected_tukey <- brute_tukey_2d(x, data)
  expected_simplicial <- brute_simplicial_2d(x, data)
  for (s in c(10, 100, 1000)) {
    expect_identical(unname_depth(depth_tukey(x / s, data / s)), expected_tukey)
    expect_equal(unname_depth(depth_simplicial(x / s, data / s)), expected_simplicial,
                 tolerance = 1e-14)
  }
  # On the binary values the fixture's third point is shallower: the fault
  # the grid removes.
  expect_lt(varnex:::tukey_exact_2d(x / 100, data / 100)[3L], expected_tukey[3L])

  # A random grid sample with many ties and collinear triples, shifted off
  # the origin and to two decimals.
  set.seed(7)
  data <- matrix(sample(0:9, 60, TRUE), ncol = 2)
  x <- rbind(matrix(sample(0:9, 16, TRUE), ncol = 2), data[1:4, ])
  shift <- c(-3.17, 42.05)
  dx <- sweep(x / 100, 2, shift, "+")
  dd <- sweep(data / 100, 2, shift, "+")
  expect_identical(unname_depth(depth_tukey(dx, dd)), brute_tukey_2d(x, data))
  expect_equal(unname_depth(depth_simplicial(dx, dd)), brute_simplicial_2d(x, data),
               tolerance = 1e-14)
  # Data frames, a rescaled scale and blocks of points change nothing.
  expect_identical(unname_depth(depth_tukey(dx * 2^-30, dd * 2^-30)), brute_tukey_2d(x, data))
  withr::local_options(varnex.block_size = 3L)
  expect_identical(unname_depth(depth_tukey(as.data.frame(dx), as.data.frame(dd))),
                   brute_tukey_2d(x, data))
})

test_that("directions whose slopes round to one double are told apart", {
  # Seen from the origin, a and b are nearly opposite but not collinear:
  # their slopes differ by about 1e-20 and round to one double. A line
  # through the origin leaves both on one open side, so the depth is 0;
  # taken as collinear it would be 1/2.
  a <- c(2^34 - 1, 2^34 - 3)
  b <- -c(2^34 - 3, 2^34 - 5)
  expect_identical(a[1] / a[2], b[1] / b[2])
  expect_identical(unname_depth(depth_tukey(c(0, 0), rbind(a, b))), 0)
  expect_identical(unname_depth(depth_tukey(c(0, 0), rbind(a, b) / 10)), 0)
  # Exactly opposite ones, also among near ties in one run of keys.
  expect_identical(unname_depth(depth_tukey(c(0, 0), rbind(a, -a))), 1 / 2)
  expect_identical(unname_depth(depth_tukey(c(0, 0), rbind(a, b, -a, -2 * a))), 1 / 4)
  # Triangles with a side through the origin are degenerate only when
  # truly collinear.
  c3 <- c(2^33, -2^33)
  expect_identical(unname_depth(depth_simplicial(c(0, 0), rbind(a, b, c3))), 1)
  expect_identical(unname_depth(depth_simplicial(c(0, 0), rbind(a, -a, -2 * a))), 0)
  # Same order type as (10, 0), (-10, 1), (-10, 0), (-20, 0), (1, -10),
  # whose depth the enumeration gives.
  small <- rbind(c(10, 0), c(-10, 1), c(-10, 0), c(-20, 0), c(1, -10))
  expect_equal(unname_depth(depth_simplicial(c(0, 0), rbind(a, b, -a, -2 * a, c3))),
               brute_simplicial_2d(rbind(c(0, 0)), small), tolerance = 1e-14)
})

test_that("continuous data keep their binary depths", {
  set.seed(3)
  data <- matrix(rnorm(80), ncol = 2)
  x <- matrix(rnorm(20), ncol = 2)
  expect_null(varnex:::decimal_grid(data, x))
  expect_identical(unname_depth(depth_tukey(x, data)), varnex:::tukey_exact_2d(x, data))
  expect_identical(unname_depth(depth_simplicial(x, data)), varnex:::simplicial_exact_2d(x, data))
})
