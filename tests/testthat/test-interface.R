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
    expect_identical(got[c(2, 5)], c(NA_real_, NA_real_), info = method)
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
    list(quote(depth_tukey(x, cloud, seed = 1.5)), "varnex_error_argument", "`seed`"),
    list(quote(depth_tukey(x, cloud, seed = NA)), "varnex_error_argument", "`seed`"),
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

test_that("errors only the native routines can judge reach the user unchanged", {
  expect_error(depth_tukey(iris[1:3, 1:4], seed = 1),
               "data must have more rows than columns (n > d).", fixed = TRUE,
               class = "Rcpp::exception")
  expect_error(depth(cloud[1:2, ], cloud, method = "mahalanobis", sigma = -diag(3)),
               "Supplied sigma is not positive definite.", fixed = TRUE,
               class = "Rcpp::exception")
  expect_error(outlyingness(c(0.5, 0)), "Depth values must be positive.", fixed = TRUE,
               class = "Rcpp::exception")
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
  expect_identical(dd$depth_x, unname(depth_mahalanobis(rbind(cloud[1:20, ], cloud[21:40, ]),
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
