# The R interface: the forms of input the depth functions accept, names,
# missing values, the R layer's own classed errors, and native errors passed
# through unchanged.

cloud <- local({
  set.seed(17)
  matrix(rnorm(60 * 3), ncol = 3, dimnames = list(NULL, c("a", "b", "c")))
})

all_methods <- c("tukey", "projection", "simplicial", "spatial", "mahalanobis")

test_that("data frames, logical and integer columns give the matrix's depths", {
  frame <- data.frame(a = cloud[, 1], b = as.integer(round(cloud[, 2] * 10)),
                      c = cloud[, 3] > 0)
  as_matrix <- cbind(a = frame$a, b = as.double(frame$b), c = as.double(frame$c))
  for (method in all_methods) {
    expect_identical(unname(depth(frame[1:5, ], frame, method = method, seed = 4)),
                     depth(as_matrix[1:5, ], as_matrix, method = method, seed = 4),
                     info = method)
  }
})

test_that("a data frame with a non-numeric column is rejected by name", {
  mixed <- data.frame(a = 1:5, when = Sys.Date() + 1:5, who = letters[1:5], z = 1:5)
  for (method in c("tukey", "spatial")) {
    expect_error(depth(mixed, method = method, seed = 1),
                 "Column `when` of `data` is not numeric (it is Date).", fixed = TRUE,
                 class = "varnex_error_type")
  }
  expect_error(depth_mahalanobis(mixed[, c("a", "who", "z")], iris[, 1:3]),
               "Column `who` of `x` is not numeric (it is character).", fixed = TRUE,
               class = "varnex_error_type")
  expect_error(depth_spatial(list(1, 2), cloud), class = "varnex_error_type")
})

test_that("vectors: one point for several columns, univariate points for one", {
  for (method in all_methods) {
    expect_identical(depth(c(p = 0.1, q = 0, r = 0.2), cloud, method = method, seed = 9),
                     depth(rbind(c(0.1, 0, 0.2)), cloud, method = method, seed = 9),
                     info = method)
  }
  uni <- cloud[, 1]
  d <- depth_spatial(c(low = -3, mid = 0, high = 3), uni)
  expect_named(d, c("low", "mid", "high"))
  expect_identical(unname(d), unname(depth_spatial(cbind(c(-3, 0, 3)), cbind(uni))))
  expect_true(d[["mid"]] > d[["low"]] && d[["mid"]] > d[["high"]])
  expect_error(depth_tukey(c(1, 2), cloud, seed = 1),
               "`x` is a vector of length 2 but `data` has 3 columns", fixed = TRUE,
               class = "varnex_error_dimension")
})

test_that("row names become names; automatic row names give none", {
  named <- cloud[1:4, ]
  rownames(named) <- c("w", "x", "y", "z")
  frame <- as.data.frame(named)
  for (method in all_methods) {
    expect_named(depth(named, cloud, method = method, seed = 1), c("w", "x", "y", "z"))
    expect_named(depth(frame, cloud, method = method, seed = 1), c("w", "x", "y", "z"))
    expect_named(depth(as.data.frame(cloud[1:4, ]), cloud, method = method, seed = 1), NULL)
  }
  # Subsets keep their row numbers, as with as.matrix().
  expect_named(depth_mahalanobis(iris[51:53, 1:4], iris[, 1:4]), c("51", "52", "53"))
})

test_that("rows with missing values give NA; the other rows are unchanged", {
  x <- cloud[1:6, ]
  holes <- x
  holes[2, 1] <- NA
  holes[5, 3] <- NaN
  for (method in all_methods) {
    full <- depth(x, cloud, method = method, seed = 21)
    got <- depth(holes, cloud, method = method, seed = 21)
    expect_identical(depth_values(got[c(2, 5)]), c(NA_real_, NA_real_), info = method)
    expect_identical(got[-c(2, 5)], full[-c(2, 5)], info = method)
  }
  broken <- cloud
  broken[7, 2] <- NA
  for (method in all_methods) {
    expect_error(depth(cloud[1:2, ], broken, method = method, seed = 1),
                 "`data` contains missing values", class = "varnex_error_missing")
  }
})

test_that("the R layer's argument errors are classed and name the argument", {
  x <- cloud[1:3, ]
  cases <- list(
    list(quote(depth_tukey(x, cloud, tol = 2)), "varnex_error_argument", "`tol`"),
    list(quote(depth_tukey(x, cloud, tol = NA)), "varnex_error_argument", "`tol`"),
    list(quote(depth_projection(x, cloud, tol = c(0.1, 0.2))), "varnex_error_argument", "`tol`"),
    list(quote(depth_projection(x, cloud, tol = "0.1")), "varnex_error_argument", "`tol`"),
    list(quote(depth_tukey(x, cloud, batch_size = 0)), "varnex_error_argument", "`batch_size`"),
    list(quote(depth_tukey(x, cloud, batch_size = 1.5)), "varnex_error_argument", "`batch_size`"),
    list(quote(depth_projection(x, cloud, patience = 0)), "varnex_error_argument", "`patience`"),
    list(quote(depth_simplicial(x, cloud, min_batches = "a")), "varnex_error_argument",
         "`min_batches`"),
    list(quote(depth_simplicial(x, cloud, min_batches = 5, max_batches = 4)),
         "varnex_error_argument", "`max_batches`"),
    # Beyond 2^32 draws per point the streams repeat: refused before any work.
    list(quote(depth_tukey(x, cloud, batch_size = .Machine$integer.max)),
         "varnex_error_argument", "exceeds 2^32 draws"),
    list(quote(depth_projection(x, cloud, min_batches = .Machine$integer.max)),
         "varnex_error_argument", "exceeds 2^32 draws"),
    list(quote(depth_simplicial(x, cloud, batch_size = 2^16, max_batches = 2^16 + 1)),
         "varnex_error_argument", "exceeds 2^32 draws"),
    list(quote(depth_tukey(x, cloud, seed = 1.5)), "varnex_error_argument", "`seed`"),
    list(quote(depth_tukey(x, cloud, seed = NA)), "varnex_error_argument", "`seed`"),
    list(quote(depth_tukey(x, cloud, seed = 1e300)), "varnex_error_argument", "`seed`"),
    list(quote(depth_tukey(x, cloud, seed = "1")), "varnex_error_argument", "`seed`"),
    list(quote(depth_spatial(x[, 1:2], cloud)), "varnex_error_dimension", "columns"),
    list(quote(depth_mahalanobis("a", cloud)), "varnex_error_type", "`x`"),
    list(quote(outlyingness("0.5")), "varnex_error_type", "`depth`")
  )
  for (case in cases) {
    err <- expect_error(eval(case[[1]]), class = case[[2]], info = deparse(case[[1]]))
    expect_s3_class(err, "varnex_error")
    expect_match(conditionMessage(err), case[[3]], fixed = TRUE, info = deparse(case[[1]]))
    # The call named is the user's, not an internal helper's.
    expect_identical(conditionCall(err)[[1]], case[[1]][[1]])
  }
})

test_that("what the native routines would reject is a classed error of the R layer", {
  wide <- as.matrix(iris[1:4, 1:4])
  flat <- iris[, 0]
  two <- as.matrix(faithful[1:2, ])
  cases <- list(
    # too few rows for the dimension, each notion by its own rule
    list(quote(depth_tukey(wide[1:3, ], seed = 1)), "varnex_error_dimension", "needs at least 5"),
    list(quote(depth_tukey(wide, exact = FALSE, seed = 1)), "varnex_error_dimension",
         "needs at least 5"),
    list(quote(depth_tukey(two[1, ], two[0, ])), "varnex_error_dimension", "needs at least 1"),
    list(quote(depth_tukey(wide, directions = 8, seed = 1)[0]), NULL, NULL),
    list(quote(depth_simplicial(wide, seed = 1)), "varnex_error_dimension", "needs at least 5"),
    list(quote(depth_simplicial(two)), "varnex_error_dimension", "needs at least 3"),
    list(quote(depth_mahalanobis(wide)), "varnex_error_dimension", "needs at least 5"),
    list(quote(depth_mahalanobis(wide, mu = rep(0, 4), sigma = diag(4))),
         "varnex_error_dimension", "needs at least 5"),
    list(quote(depth_spatial(wide[1, ], wide[1, , drop = FALSE])), "varnex_error_dimension",
         "needs at least 2"),
    list(quote(depth_projection(wide[1, ], wide[1, , drop = FALSE], seed = 1)),
         "varnex_error_dimension", "needs at least 2"),
    list(quote(depth(wide, method = "tukey", seed = 1)), "varnex_error_dimension",
         "needs at least 5"),
    list(quote(depth_outliers(wide)), "varnex_error_dimension", "needs at least 5"),
    list(quote(depth_median(wide[1, , drop = FALSE], "projection", seed = 1)),
         "varnex_error_dimension",
         "needs at least 2"),
    list(quote(depth_classifier(iris[c(1:3, 51:60), 1:4], iris$Species[c(1:3, 51:60)])),
         "varnex_error_dimension", "Class `setosa`"),
    list(quote(depth_classifier(iris[c(1:6, 51:56), 1:4], iris$Species[c(1:6, 51:56)],
                                method = "simplicial", seed = 1, tie_break = NULL)), NULL, NULL),
    list(quote(dd_plot(wide, as.matrix(iris[51:60, 1:4]), "mahalanobis")),
         "varnex_error_dimension", "`x` has 4 rows"),
    list(quote(depth_contour(two, "mahalanobis")), "varnex_error_dimension", "needs at least 3"),
    # no columns
    list(quote(depth_spatial(flat)), "varnex_error_dimension", "no columns"),
    list(quote(depth_mahalanobis(flat)), "varnex_error_dimension", "no columns"),
    list(quote(depth_simplicial(flat, seed = 1)), "varnex_error_dimension", "no columns"),
    list(quote(depth_tukey(flat, seed = 1)), "varnex_error_dimension", "no columns"),
    list(quote(depth_projection(flat, seed = 1)), "varnex_error_dimension", "no columns"),
    list(quote(depth(flat)), "varnex_error_dimension", "no columns"),
    list(quote(depth_median(flat)), "varnex_error_dimension", "no columns"),
    list(quote(depth_outliers(flat)), "varnex_error_dimension", "no columns"),
    list(quote(depth_classifier(flat, iris$Species)), "varnex_error_dimension", "no columns"),
    list(quote(dd_plot(flat, flat)), "varnex_error_dimension", "no columns"),
    list(quote(bagplot(flat, plot = FALSE)), "varnex_error_dimension", "2 columns"),
    list(quote(depth_contour(flat)), "varnex_error_dimension", "2 columns"),
    # mu, sigma and the scatter
    list(quote(depth_mahalanobis(cloud, mu = c(0, 0))), "varnex_error_dimension", "`mu`"),
    list(quote(depth_mahalanobis(cloud, sigma = diag(2))), "varnex_error_dimension",
         "`sigma` must be a 3 x 3 matrix"),
    list(quote(depth_mahalanobis(cloud, sigma = as.vector(diag(3)))), "varnex_error_dimension",
         "a vector of length 9"),
    list(quote(depth(cloud[1:2, ], cloud, method = "mahalanobis", sigma = -diag(3))),
         "varnex_error_singular", "not positive definite"),
    list(quote(depth_mahalanobis(cbind(cloud, 5))), "varnex_error_singular",
         "covariance matrix of `data` is singular"),
    list(quote(outlyingness(c(0.5, -0.25))), "varnex_error_value", "negative")
  )
  for (case in cases) {
    what <- deparse(case[[1]])
    if (is.null(case[[2]])) {
      expect_no_error(eval(case[[1]]))
      next
    }
    err <- expect_error(eval(case[[1]]), class = case[[2]], info = what)
    expect_match(conditionMessage(err), case[[3]], fixed = TRUE, info = what)
    # Raised by the function called (or the depth function it calls).
    if (!deparse(case[[1]][[1]]) %in% c("depth", "depth_outliers", "depth_median")) {
      expect_identical(conditionCall(err)[[1]], case[[1]][[1]], info = what)
    }
  }
})

test_that("depth() passes its arguments on; seeds follow set.seed() and wrap", {
  x <- cloud[1:4, ]
  expect_identical(depth(x, cloud, method = "projection", seed = 3, batch_size = 16),
                   depth_projection(x, cloud, seed = 3, batch_size = 16))
  expect_identical(depth(x, cloud, method = "mahalanobis", seed = 3, mu = c(0, 0, 0)),
                   depth_mahalanobis(x, cloud, mu = c(0, 0, 0)))
  # The default notion is the exact, seedless spatial depth.
  expect_identical(depth(x, cloud, seed = 3), depth_spatial(x, cloud))
  set.seed(5)
  a <- depth_tukey(x, cloud)
  set.seed(5)
  expect_identical(depth_tukey(x, cloud), a)
  expect_identical(depth_simplicial(x, cloud, seed = 2^32 + 8),
                   depth_simplicial(x, cloud, seed = 8))
  expect_identical(depth_simplicial(x, cloud, seed = -1),
                   depth_simplicial(x, cloud, seed = 2^32 - 1))
})

test_that("columns are matched by name when x and data both name them", {
  # The issue's example: iris columns in reverse order.
  expect_equal(unname_depth(depth_spatial(iris[1:3, 4:1], iris[, 1:4])),
               c(0.278668, 0.2678968, 0.1898185), tolerance = 1e-6)
  shuffled <- cloud[1:5, c("c", "a", "b")]
  for (method in all_methods) {
    expect_identical(depth(shuffled, cloud, method = method, seed = 2),
                     depth(cloud[1:5, ], cloud, method = method, seed = 2), info = method)
  }
  # Names missing or incomplete on either side: columns match by position.
  positional <- list(unname(shuffled), shuffled, `colnames<-`(shuffled, c("c", "", "b")))
  datas <- list(cloud, unname(cloud), cloud)
  for (k in seq_along(positional)) {
    expect_identical(depth_spatial(positional[[k]], datas[[k]]),
                     depth_spatial(unname(shuffled), unname(cloud)), info = k)
  }
  # One column has nothing to match: its name is often just cbind()'s.
  u <- cloud[, 1]
  expect_identical(depth_spatial(cbind(u)[1:3, , drop = FALSE], cbind(cloud[, 1])),
                   depth_spatial(unname(cbind(u))[1:3, , drop = FALSE], cbind(cloud[, 1])))
  # A vector's names are not column names.
  expect_identical(depth_spatial(c(c = 0, a = 0.5, b = 1), cloud),
                   depth_spatial(rbind(c(0, 0.5, 1)), cloud))
  renamed <- list(`colnames<-`(cloud[1:2, ], c("a", "b", "d")),
                  `colnames<-`(cloud[1:2, ], c("a", "a", "b")))
  for (x in renamed) {
    expect_error(depth_mahalanobis(x, cloud), "`x` (a, ", fixed = TRUE,
                 class = "varnex_error_names")
  }
  expect_error(depth_tukey(as.data.frame(cloud[1:2, ]), iris[, 1:3], seed = 1),
               "different names", class = "varnex_error_names")
})

test_that("a data frame with a matrix column is an error naming the column", {
  frame <- data.frame(a = cloud[, 1])
  frame$m <- cloud[, 2:3]
  nested <- data.frame(a = cloud[, 1])
  nested$inner <- data.frame(b = cloud[, 2], c = cloud[, 3])
  for (bad in list(frame, nested)) {
    expect_error(depth_spatial(cloud[1:2, ], bad), "Column `", class = "varnex_error_type")
    expect_error(depth_spatial(bad[1:2, ], cloud), "of `x` is a matrix or data frame of 2",
                 class = "varnex_error_type")
  }
})

test_that("non-finite data, mu and sigma are errors naming them", {
  with_inf <- cloud
  with_inf[7, 2] <- Inf
  for (method in all_methods) {
    expect_error(depth(cloud[1:2, ], with_inf, method = method, seed = 1),
                 "`data` contains non-finite values", class = "varnex_error_value")
  }
  cov_cloud <- cov(cloud)
  bad_args <- list(
    list(mu = c(0, NaN, 0)), list(mu = c(0, Inf, 0)), list(mu = c(NA, 0, 0)),
    list(sigma = replace(cov_cloud, 2, NaN)), list(sigma = replace(cov_cloud, 4, -Inf)),
    list(sigma = replace(cov_cloud, 1, NA))
  )
  for (args in bad_args) {
    expect_error(do.call(depth_mahalanobis, c(list(cloud[1:2, ], cloud), args)),
                 sprintf("`%s` contains non-finite values", names(args)),
                 class = "varnex_error_value", info = deparse(args))
  }
  for (args in list(list(mu = factor(1:3)), list(mu = "a"), list(sigma = as.data.frame(cov_cloud)),
                    list(sigma = list(1, 2, 3)))) {
    expect_error(do.call(depth_mahalanobis, c(list(cloud[1:2, ], cloud), args)),
                 sprintf("`%s` must be NULL or a numeric", names(args)),
                 class = "varnex_error_type", info = deparse(args))
  }
})

test_that("a query point at infinity has depth 0 for every notion; NaN stays NA", {
  x <- rbind(a = c(0, 0, 0), inf = c(Inf, 0, 0), minus = c(-Inf, 1, Inf),
             huge = c(0, 1e200, 0), nan = c(NaN, Inf, 0), b = c(0.5, 0, 0))
  for (method in all_methods) {
    got <- depth(x, cloud, method = method, seed = 5)
    expect_identical(depth_values(got[c("inf", "minus", "huge")]), c(inf = 0, minus = 0, huge = 0),
                     info = method)
    expect_identical(got[["nan"]], NA_real_, info = method)
    # The other rows keep their values, seeds included.
    plain <- depth(x[c("a", "b"), ], cloud, method = method, seed = 5)
    expect_identical(got[["a"]], plain[["a"]], info = method)
    # (The refined Tukey and projection estimates, the default in three
    # dimensions, do not depend on the row's position either.)
    if (method %in% c("spatial", "mahalanobis", "tukey", "projection")) {
      expect_identical(got[["b"]], plain[["b"]], info = method)
    } else {
      expect_identical(got[["b"]], unname_depth(depth(x["b", ], cloud, method = method,
                                                seed = 5 + 10000 * 5)), info = method)
    }
    # The depths just before the limit are already tiny.
    expect_lt(depth(c(0, 1e100, 0), cloud, method = method, seed = 5), 1e-90)
  }
})

test_that("depths are invariant under a rescaling of the data, at any scale", {
  x <- rbind(centre = colMeans(cloud), edge = c(2.5, -1, 0), out = c(10, 10, 10))
  data <- cloud
  for (method in all_methods) {
    ordinary <- depth(x, data, method = method, seed = 8)
    # A power of two scales exactly: the same bits, tiny or huge.
    for (k in c(-1000, -300, -40, 60, 500, 1000)) {
      s <- 2^k
      expect_identical(depth(x * s, data * s, method = method, seed = 8), ordinary,
                       info = paste(method, k))
    }
    # Other factors agree up to rounding; the outlier stays shallow.
    for (s in c(1e-11, 1e-30, 1e160, 1e300)) {
      got <- depth(x * s, data * s, method = method, seed = 8)
      expect_equal(got, ordinary, tolerance = 1e-6, info = paste(method, s))
    }
  }
  # Within the ordinary range nothing is rescaled: the routine's own values.
  for (s in c(2^-20, 1e-5, 1, 1e10, 2^40 / 10)) {
    expect_identical(unname_depth(depth_spatial(x * s, data * s)),
                     native_spatial(x * s, data * s), info = s)
    expect_identical(unname_depth(depth_projection(x * s, data * s, seed = 4, search = "random")),
                     native_projection(x * s, data * s, 1e-3, 64L, 16L, 4L, 4L), info = s)
  }
  # mu and sigma follow the data's units; sigma holds squares.
  mu <- c(0.1, 0, -0.2)
  sigma <- cov(data) + diag(0.1, 3)
  expected <- depth_mahalanobis(x, data, mu = mu, sigma = sigma)
  for (k in c(-200, 200)) {
    s <- 2^k
    expect_identical(depth_mahalanobis(x * s, data * s, mu = mu * s, sigma = sigma * s^2),
                     expected, info = k)
  }
  # Constant data at an extreme scale are not a failure of their own making.
  flat <- matrix(1e-200, 5, 1)
  expect_identical(depth_spatial(c(1e-200, 2e-200), flat), depth_spatial(c(1, 2), flat / 1e-200))
})

test_that("depths are clamped to [0, 1]; rounding never leaves it", {
  # Collinear data where the spatial depth of the origin rounds below 0.
  line <- cbind(1:13, 1:13) * c(1, 3, 7, 0.1, 2)[1 + (0:12) %% 5]
  raw <- native_spatial(rbind(c(0, 0)), line)
  expect_lt(raw, 0)
  expect_identical(depth_values(depth_spatial(c(0, 0), line)), 0)
  expect_identical(outlyingness(depth_spatial(c(0, 0), line)), Inf)
  for (method in all_methods) {
    d <- depth(cloud, method = method, seed = 3)
    expect_true(all(d >= 0 & d <= 1), info = method)
  }
})

test_that("input objects are never modified", {
  x <- cloud[1:3, c("b", "a", "c")]
  x[2, 1] <- Inf
  frame <- as.data.frame(cloud)
  keep <- list(x = x, frame = frame)
  copies <- unserialize(serialize(keep, NULL))
  mu <- c(a = 0L, b = 1L, c = 0L)
  for (method in all_methods) {
    depth(x, frame * 2^-50, method = method, seed = 1)
  }
  depth_mahalanobis(x, frame, mu = mu, sigma = diag(3))
  expect_identical(list(x = x, frame = frame), copies)
  expect_identical(mu, c(a = 0L, b = 1L, c = 0L))
})

test_that("common names of the notions are accepted in any case", {
  aliases <- list(
    tukey = c("tukey", "Tukey", "halfspace", "HalfSpace", "half-space", "half space",
              "location", "tuk"),
    projection = c("projection", "Projection", "Stahel-Donoho", "proj"),
    simplicial = c("simplicial", "Simplicial", "liu", "simp"),
    spatial = c("spatial", "Spatial", "L1", "l1", "spatial sign", "spatial_sign"),
    mahalanobis = c("mahalanobis", "Mahalanobis", "MAHALANOBIS", "maha")
  )
  x <- cloud[1:3, ]
  for (notion in names(aliases)) {
    expected <- depth(x, cloud, method = notion, seed = 2)
    for (alias in aliases[[notion]]) {
      expect_identical(depth(x, cloud, method = alias, seed = 2), expected, info = alias)
    }
  }
  # The plots speak the same vocabulary.
  dd <- local({
    pdf(NULL)
    on.exit(dev.off())
    dd_plot(cloud[1:20, ], cloud[21:40, ], method = "Mahalanobis")
  })
  expect_identical(dd$depth_x, unname_depth(depth_mahalanobis(rbind(cloud[1:20, ], cloud[21:40, ]),
                                                        cloud[1:20, ])))
})

test_that("unknown or ambiguous method names say which names to use", {
  for (bad in list("zonoid", "s", "l", "", NA_character_, c("tukey", "spatial"), 1)) {
    err <- expect_error(depth(cloud, method = bad), class = "varnex_error_argument",
                        info = deparse(bad))
    expect_match(conditionMessage(err), "\"halfspace\"", fixed = TRUE)
    expect_identical(conditionCall(err)[[1]], quote(depth))
  }
})

test_that("one naming rule: row names unless absent or just the row numbers", {
  m <- cloud[1:3, ]
  cases <- list(
    list(x = iris[1:3, 1:4], data = iris[, 1:4], names = NULL),
    list(x = iris[, 1:4], data = iris[, 1:4], names = NULL),
    list(x = head(faithful, 3), data = faithful, names = NULL),
    list(x = iris[51:53, 1:4], data = iris[, 1:4], names = c("51", "52", "53")),
    list(x = iris[c(3, 1, 2), 1:4], data = iris[, 1:4], names = c("3", "1", "2")),
    list(x = mtcars[1:2, 1:3], data = mtcars[, 1:3], names = c("Mazda RX4", "Mazda RX4 Wag")),
    list(x = `rownames<-`(m, c("1", "2", "3")), data = cloud, names = NULL),
    list(x = `rownames<-`(m, c("a", "b", "c")), data = cloud, names = c("a", "b", "c")),
    list(x = m, data = cloud, names = NULL),
    list(x = c(u = 1, v = 2), data = cloud[, 1], names = c("u", "v"))
  )
  for (case in cases) {
    for (method in all_methods) {
      expect_named(depth(case$x, case$data, method = method, seed = 1), case$names,
                   info = paste(method, deparse(case$names)))
    }
  }
  expect_named(head(depth_tukey(iris[, 1:4], seed = 1)), NULL)
})
