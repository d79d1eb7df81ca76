# Unusual values that real data bring: a range beyond the largest double,
# integer64 columns, time series, nearly collinear columns, long names,
# complex values. Each gives the answer of the equivalent ordinary input or
# a classed error that says what is wrong.

small <- cbind(a = c(0.31, -0.52, 0.18, 0.77, -0.09, 0.43, -0.66, 0.05),
               b = c(0.12, 0.64, -0.37, 0.25, -0.71, 0.58, 0.02, -0.19))

test_that("data spanning more than the largest double are rescaled like any other", {
  # Columns of range 2 * 1e308: their range overflows, the rescaling must
  # still find its power of two. 2^-1024 times them is ordinary data, and
  # powers of two rescale exactly, so the depths agree bit for bit.
  huge <- small * 2^1023 * 2
  expect_true(all(is.finite(huge)))
  expect_true(is.infinite(diff(range(huge[, 1]))))
  calls <- list(
    spatial = function(d) depth_spatial(d),
    mahalanobis = function(d) depth_mahalanobis(d),
    tukey = function(d) depth_tukey(d),
    simplicial = function(d) depth_simplicial(d),
    projection = function(d) {
      depth_projection(d[1:2, ], d, seed = 1, min_batches = 2L, batch_size = 16L)
    }
  )
  for (notion in names(calls)) {
    expect_identical(calls[[notion]](huge), calls[[notion]](huge * 2^-1024), info = notion)
  }
  m <- depth_median(huge, "spatial")
  m0 <- depth_median(huge * 2^-1024, "spatial")
  expect_identical(as.vector(m) * 2^-1024, as.vector(m0))
  expect_identical(attr(m, "depth"), attr(m0, "depth"))
})

test_that("bagplot and the Tukey median work on data of enormous scale", {
  data <- as.matrix(faithful[seq(1, 272, by = 4), ])
  for (scale in c(2^750, 2^-600)) {
    b <- bagplot(data * scale, plot = FALSE)
    b0 <- bagplot(data, plot = FALSE)
    expect_equal(b$median / scale, b0$median, tolerance = 1e-9, info = scale)
    expect_equal(b$bag / scale, b0$bag, tolerance = 1e-9, info = scale)
    expect_identical(b$outliers, b0$outliers, info = scale)
    m <- depth_median(data * scale, "tukey")
    expect_equal(as.vector(m) / scale, as.vector(depth_median(data, "tukey")),
                 tolerance = 1e-9, info = scale)
  }
})

test_that("integer64 columns are converted exactly, or refused when they cannot be", {
  skip_if_not_installed("bit64")
  whole <- data.frame(a = c(3, -1, 4, 1, -5, 9, 2, 6), b = c(2, 7, -1, 8, 2, -8, 1, 8))
  wide <- whole
  wide$a <- bit64::as.integer64(whole$a)
  for (f in list(depth_spatial, depth_tukey, depth_mahalanobis, depth_median)) {
    expect_identical(f(wide), f(whole))
  }
  # a vector point, and an integer64 matrix
  point <- bit64::as.integer64(c(1, 2))
  expect_identical(depth_spatial(point, whole), depth_spatial(c(1, 2), whole))
  m <- bit64::as.integer64(as.matrix(whole))
  dim(m) <- dim(whole)
  expect_identical(depth_tukey(m), depth_tukey(as.matrix(unname(whole))))
  # a missing value stays missing: the row gets NA
  x <- data.frame(a = bit64::as.integer64(c(1, NA)), b = c(0, 0))
  expect_identical(depth_spatial(x, whole), depth_spatial(data.frame(a = c(1, NA), b = 0), whole))
  # 2^53 + 1 has no double: refused, not rounded
  far <- wide
  far$a[1] <- bit64::as.integer64("9007199254740993")
  expect_error(depth_spatial(far), "integer64", class = "varnex_error_value")
  expect_error(depth_spatial(whole[1, ], far), "`data`", class = "varnex_error_value")
})

test_that("time series are taken as plain matrices", {
  series <- ts(small, start = 2001, frequency = 4)
  plain <- unclass(small)
  attr(plain, "tsp") <- NULL
  expect_identical(depth_tukey(series), depth_tukey(plain))
  expect_identical(depth_simplicial(series[1:3, ], series), depth_simplicial(plain[1:3, ], plain))
  expect_identical(depth_spatial(series), depth_spatial(plain))
  expect_identical(bagplot(series, plot = FALSE), bagplot(plain, plot = FALSE))
  expect_identical(depth_median(series, "tukey"), depth_median(plain, "tukey"))
  # a univariate series is a column of univariate points
  expect_identical(depth_tukey(ts(small[, 1])), depth_tukey(small[, 1]))
})

test_that("a scatter singular to working precision is refused; units do not matter", {
  set.seed(7)
  a <- rnorm(40)
  b <- rnorm(40)
  nearly <- cbind(a, b, a + b + 1e-9 * rnorm(40))
  # base R refuses to invert it too
  expect_error(solve(cov(nearly)), "singular")
  expect_error(depth_mahalanobis(nearly), "singular", class = "varnex_error_singular")
  expect_error(depth_outliers(nearly), class = "varnex_error_singular")
  expect_error(depth_mahalanobis(nearly, sigma = cov(nearly)), "`sigma` is (singular|not pos)",
               class = "varnex_error_singular")
  # Strongly correlated but well determined columns, one in tiny units: the
  # depth is computed and agrees with the depth from QR leverages.
  fine <- cbind(a * 1e-9, b, a + b + 1e-3 * rnorm(40))
  d <- depth_mahalanobis(fine)
  q <- qr(scale(fine, scale = FALSE))
  leverage <- rowSums(qr.Q(q)^2) * (nrow(fine) - 1)
  expect_equal(unname_depth(d), 1 / (1 + leverage), tolerance = 1e-8)
  # a supplied sigma is read by its lower triangle only, as before
  s <- cov(fine)
  s[upper.tri(s)] <- 99
  expect_equal(depth_values(depth_mahalanobis(fine, sigma = s)), depth_values(d),
               tolerance = 1e-9)
})

test_that("long column names are cut short in messages", {
  long <- strrep("v", 20000)
  x <- data.frame(1:3, 4:6)
  names(x) <- c(long, "w")
  data <- data.frame(p = c(1, 3, 2, 5, 4), q = c(2, 1, 4, 3, 5))
  err <- expect_error(depth_spatial(x, data), class = "varnex_error_names")
  expect_lt(nchar(conditionMessage(err)), 400)
  expect_match(conditionMessage(err), "vvv...", fixed = TRUE)
  bad <- data
  bad[[long]] <- "text"
  err <- expect_error(depth_spatial(bad), class = "varnex_error_type")
  expect_lt(nchar(conditionMessage(err)), 200)
  # many names: ten shown
  many <- as.data.frame(matrix(1, 2, 40))
  err <- expect_error(depth_spatial(many, setNames(many, paste0("z", 1:40))),
                      class = "varnex_error_names")
  expect_match(conditionMessage(err), "(40 names)", fixed = TRUE)
})

test_that("rejected values say what they are", {
  cases <- list(
    list(matrix(1i, 3, 2), "a complex matrix"),
    list(c(1i, 2i), "a complex vector"),
    list(matrix("a", 3, 2), "a character matrix"),
    list(array(1, c(2, 2, 2)), "a numeric array"),
    list(list(1, 2), "list")
  )
  for (case in cases) {
    err <- expect_error(depth_spatial(case[[1]], small), class = "varnex_error_type")
    expect_match(conditionMessage(err), paste0("not ", case[[2]], "."), fixed = TRUE,
                 info = case[[2]])
  }
})
