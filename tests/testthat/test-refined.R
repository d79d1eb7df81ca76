test_that("refined Tukey estimates never fall below the exact depth and mostly reach it", {
  set.seed(31)
  # Two columns, where the exact depth is known: continuous data, and whole
  # numbers with repeated observations and query points on observations.
  cases <- list(
    continuous = list(data = matrix(rnorm(300 * 2), ncol = 2),
                      x = matrix(rnorm(40 * 2), ncol = 2)),
    tied = local({
      data <- matrix(sample(-4:4, 400, replace = TRUE), ncol = 2)
      list(data = data, x = rbind(data[1:25, ], c(0, 0), c(0.5, 0)))
    })
  )
  for (name in names(cases)) {
    cs <- cases[[name]]
    exact <- depth_tukey(cs$x, cs$data, exact = TRUE)
    refined <- depth_tukey(cs$x, cs$data, search = "refined", directions = 50, seed = 3)
    expect_true(all(refined >= exact), label = name)
    expect_gte(mean(refined == exact), 0.9, label = name)
    # Each estimate is the minimum over a superset of the shared directions.
    shared <- depth_tukey(cs$x, cs$data, directions = 50, seed = 3)
    expect_true(all(refined <= shared), label = name)
  }
})

test_that("refined projection depth only lowers the shared estimate, towards a fine one", {
  set.seed(32)
  data <- matrix(rt(400 * 3, df = 3), ncol = 3)
  x <- rbind(data[1:30, ], c(0, 0, 0), c(50, 0, 0))
  refined <- depth_projection(x, data, search = "refined", directions = 200, seed = 4)
  shared <- depth_projection(x, data, directions = 200, seed = 4)
  fine <- depth_projection(x, data, directions = 20000, seed = 5)
  expect_true(all(refined <= shared))
  # A few candidates per point take it closer to a fine estimate.
  expect_lt(mean(abs(refined - fine)), mean(abs(shared - fine)))
})

test_that("a point's refined value does not depend on the other points or the blocks", {
  set.seed(33)
  data <- matrix(rnorm(250 * 4), ncol = 4)
  data[2, ] <- data[1, ]
  x <- rbind(data[1:20, ], matrix(rnorm(20 * 4), ncol = 4), c(NA, 0, 0, 0), c(Inf, 0, 0, 0))
  for (fun in list(depth_tukey, depth_projection)) {
    whole <- fun(x, data, seed = 8)
    alone <- vapply(seq_len(nrow(x)), function(i) fun(x[i, , drop = FALSE], data, seed = 8),
                    numeric(1))
    expect_identical(alone, depth_values(whole))
    expect_identical(fun(x[rev(seq_len(nrow(x))), ], data, seed = 8), rev(whole))
    for (size in c(1, 7)) {
      withr::with_options(list(varnex.block_size = size),
                          expect_identical(fun(x, data, seed = 8), whole))
    }
  }
  expect_true(is.na(whole[41]))
  expect_identical(depth_values(depth_tukey(x[42, , drop = FALSE], data, seed = 8)), 0)
  expect_identical(depth_values(depth_projection(x[42, , drop = FALSE], data, seed = 8)), 0)
})

test_that("refined estimates are the default above two dimensions and follow the seed", {
  set.seed(34)
  # Four columns: small three-column Tukey problems are exact by default.
  data <- matrix(rnorm(200 * 4), ncol = 4)
  x <- data[1:10, ]
  for (fun in list(depth_tukey, depth_projection)) {
    a <- fun(x, data, seed = 6)
    expect_identical(fun(x, data, seed = 6, search = "refined"), a)
    expect_false(identical(fun(x, data, seed = 6, search = "random"), a))
    # seed = NULL takes one draw from R's generator, and nothing else
    set.seed(9)
    b <- fun(x, data)
    after <- .Random.seed
    set.seed(9)
    expect_identical(fun(x, data), b)
    expect_identical(.Random.seed, after)
    # `directions` alone keeps the shared random directions
    expect_identical(fun(x, data, directions = 100, seed = 6),
                     fun(x, data, directions = 100, seed = 6, search = "random"))
  }
  # two columns: the exact Tukey depth stays the default
  d2 <- data[, 1:2]
  expect_identical(depth_tukey(d2[1:5, ], d2), depth_tukey(d2[1:5, ], d2, exact = TRUE))
})

test_that("search is checked", {
  data <- matrix(rnorm(60), ncol = 3)
  bad <- list(
    quote(depth_tukey(data, search = "exact")),
    quote(depth_tukey(data, search = NA)),
    quote(depth_projection(data, search = c("refined", "random"))),
    quote(depth_projection(data, search = TRUE)),
    quote(depth_tukey(data[, 1:2], search = "refined", exact = TRUE))
  )
  for (call in bad) {
    expect_error(eval(call), class = "varnex_error_argument", label = deparse(call))
  }
})
