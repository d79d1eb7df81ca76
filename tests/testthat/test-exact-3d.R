# Exact Tukey depth in three dimensions: whole counts of observations,
# checked against an enumeration of half-spaces with no tolerance.

# Small clouds with whole coordinates and the awkward cases of counting:
# repeated rows, query points on observations and on planes through them,
# data on one plane or one line, points outside the hull. The queries have
# halves at most, so every product stays exact.
exact_3d_cases <- local({
  set.seed(11)
  random <- matrix(sample(-2:2, 3 * 12, replace = TRUE), ncol = 3)
  flat <- cbind(matrix(sample(-2:2, 2 * 9, replace = TRUE), ncol = 2), 0)
  slanted <- local({
    m <- matrix(sample(-2:2, 2 * 9, replace = TRUE), ncol = 2)
    cbind(m, m[, 1] - m[, 2])
  })
  line <- local({
    s <- c(-2, -1, 0, 0, 1, 3)
    cbind(s, 2 * s, -s)
  })
  cube <- as.matrix(expand.grid(0:1, 0:1, 0:1))
  dimnames(cube) <- NULL
  cube <- rbind(cube, cube[c(1, 8), ])
  queries <- function(data) {
    rbind(data, c(0, 0, 0), c(0.5, 0.5, 0.5), c(1, 0, 0.5), c(-0.5, 1, 0),
          c(0, 1.5, -1), c(5, 5, 5), c(1, 1, 1))
  }
  list(
    random = list(data = random,
                  x = rbind(queries(random),
                            matrix(sample(-4:4, 3 * 8, replace = TRUE) / 2, ncol = 3))),
    flat = list(data = flat, x = queries(flat)),
    slanted = list(data = slanted, x = queries(slanted)),
    line = list(data = unname(line), x = queries(unname(line))),
    cube = list(data = cube, x = queries(cube)),
    single = list(data = rbind(c(1, 1, 1), c(1, 1, 1)), x = rbind(c(1, 1, 1), c(0, 1, 1)))
  )
})

test_that("three-dimensional Tukey depths equal the enumeration of half-spaces", {
  for (name in names(exact_3d_cases)) {
    case <- exact_3d_cases[[name]]
    expect_identical(unname_depth(depth_tukey(case$x, case$data, exact = TRUE)),
                     brute_tukey_3d(case$x, case$data), info = name)
  }
  # data on a plane with the points on it: the depth of the plane
  flat <- exact_3d_cases$flat
  on_plane <- flat$x[flat$x[, 3] == 0, ]
  expect_identical(unname(depth_tukey(on_plane, flat$data, exact = TRUE)),
                   unname(depth_tukey(on_plane[, 1:2], flat$data[, 1:2], exact = TRUE)))
})

test_that("the exact depth agrees with ddalpha's on continuous data", {
  peer <- "ddalpha"
  skip_if_not(requireNamespace(peer, quietly = TRUE), "ddalpha is not installed")
  halfspace <- getExportedValue(peer, "depth.halfspace")
  set.seed(9)
  data <- matrix(rnorm(3 * 80), ncol = 3)
  x <- rbind(matrix(rnorm(3 * 25), ncol = 3), data[1:5, ], c(9, 9, 9))
  expect_identical(unname_depth(depth_tukey(x, data)), halfspace(x, data, exact = TRUE))
})

test_that("a point's exact depth does not depend on the query around it", {
  set.seed(4)
  # 300 observations: one point spans several chunks of planes
  data <- matrix(rnorm(3 * 300), ncol = 3)
  x <- rbind(matrix(rnorm(3 * 6), ncol = 3), data[1, ], c(NA, 0, 0), c(Inf, 0, 0))
  whole <- depth_tukey(x, data, exact = TRUE)
  expect_identical(vapply(1:7, function(i) depth_tukey(x[i, ], data, exact = TRUE), 0),
                   depth_values(whole[1:7]))
  expect_identical(depth_values(tail(whole, 2)), c(NA, 0))
  # small data: many points share a chunk
  small <- data[1:20, ]
  many <- matrix(rnorm(3 * 400), ncol = 3)
  all_at_once <- depth_tukey(many, small, exact = TRUE)
  old <- options(varnex.block_size = 3)
  on.exit(options(old))
  expect_identical(depth_tukey(many, small, exact = TRUE), all_at_once)
  expect_identical(depth_tukey(many[397:400, ], small, exact = TRUE), all_at_once[397:400])
  expect_true(all(all_at_once * 20 == round(all_at_once * 20)))
})

test_that("three-column data recorded to decimals get the depth of the values as written", {
  # Integer clouds with many coplanar quadruples, divided by 10: in binary
  # floating point most of those planes are slightly bent.
  set.seed(1)
  for (r in 1:6) {
    z <- matrix(sample(0:6, 25 * 3, TRUE), ncol = 3)
    q <- rbind(z[1:4, ], matrix(sample(0:12, 12, TRUE), 4, 3) / 2)
    expect_identical(unname_depth(depth_tukey(q / 10, z / 10, exact = TRUE)),
                     brute_tukey_3d(2 * q, 2 * z))
  }
})
