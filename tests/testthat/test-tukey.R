# Halfspace depth: what holds for the Tukey depth alone. Cases it shares
# with the projection depth are in test-sampled-depths.R.

cloud <- direction_cloud()
tiny_data <- cloud$data

test_that("one direction gives that direction's value alone", {
  # data 1..5; each direction is +1 or -1, and 1 - 4/5 is not 0.2 in double.
  expect_false(1 - 4 / 5 == 0.2)
  # With one batch of one direction, query 0 gets 0 (direction +1) or
  # 1 - 4/5 (direction -1).
  one <- vapply(1:20, function(s) {
    native_tukey(0, 1:5, tol = 0.9, batch_size = 1L, min_batches = 1L, patience = 1L,
                 seed = s)
  }, numeric(1))
  expect_setequal(one, c(0, 1 - 4 / 5))
})

# Exact halfspace depth of x in 2-D by brute force: the smallest number of
# observations in a closed half-plane with x on its boundary. The count only
# changes where the boundary passes through an observation, so one direction
# inside each open arc between those critical angles covers every case.
exact_tukey_count_2d <- function(x, data) {
  v <- sweep(data, 2, x)
  moved <- rowSums(v != 0) > 0
  angle <- atan2(v[moved, 2], v[moved, 1])
  critical <- sort(unique(round(c(angle + pi / 2, angle - pi / 2) %% (2 * pi), 12)))
  mids <- (critical + c(critical[-1], critical[1] + 2 * pi)) / 2
  counts <- colSums(v %*% rbind(cos(mids), sin(mids)) >= 0)
  min(counts)
}

test_that("observations tied with the query point count on both closed sides", {
  # 1-D, many ties: once both directions are drawn the depth is exact,
  # min(#{y <= q}, #{y >= q}) / n.
  set.seed(1)
  y <- sample(1:5, 100, TRUE)
  exact <- vapply(1:5, function(q) min(sum(y <= q), sum(y >= q)), numeric(1))
  got <- depth_tukey(1:5, y, seed = 1, exact = FALSE)
  expect_equal(unname(got) * 100, exact, tolerance = 1e-12)
  # A triangle whose vertices are each repeated three times: 3 of 9 at a
  # vertex, on either side of every line through it.
  tri <- rbind(c(0, 0), c(1, 0), c(0, 1))[rep(1:3, each = 3), ]
  expect_equal(unname_depth(depth_tukey(tri[c(1, 4, 7), ], tri, seed = 2, exact = FALSE)),
               rep(3 / 9, 3),
               tolerance = 1e-12)
  # 2-D integer scores with many repeated rows, at every distinct row; and a
  # grid with whole lines of collinear points. Directions almost never pass
  # through a second observation, so only the query's copies tie with it.
  set.seed(4)
  scores <- cbind(sample(1:4, 40, TRUE), sample(1:3, 40, TRUE))
  grid <- as.matrix(expand.grid(1:4, 1:4))[rep(1:16, c(1:16 %% 3 + 1)), ]
  for (data in list(scores, unname(grid))) {
    q <- unique(data)
    exact <- vapply(seq_len(nrow(q)), function(i) exact_tukey_count_2d(q[i, ], data),
                    numeric(1))
    got <- unname(depth_tukey(q, data, seed = 3, exact = FALSE))
    expect_equal(got * nrow(data), exact, tolerance = 1e-9)
  }
})

test_that("a single tie keeps the value of the strict upper side plus one", {
  # Query 3 of 1..5 has one tie: r = 3, s = 2, so the value is 1 - 2/5 from
  # below and 3/5 from above, exactly as without ties; the plain-R
  # reference agrees direction by direction on tied data.
  expect_identical(native_tukey(3, 1:5), 0.6)
  data <- rbind(tiny_data, tiny_data[1:3, ], tiny_data[1:3, ])
  got <- with_parallel_env("tinythread", "1",
                           native_tukey(rbind(tiny_data[1, ], tiny_data[5, ]), data,
                                        tol = 0.2, batch_size = 3L, min_batches = 2L,
                                        patience = 1L, seed = 9L))
  want <- ref_depth("tukey", rbind(tiny_data[1, ], tiny_data[5, ]), data, tol = 0.2,
                    batch_size = 3L, min_batches = 2L, patience = 1L, seed = 9)
  expect_equal(got, want, tolerance = 1e-12)
})
