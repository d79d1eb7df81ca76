# Maximum-depth classification: the rule, its tie-break for points of equal
# (often zero) depth in several classes, and reproducible predictions.

all_methods <- c("tukey", "projection", "simplicial", "spatial", "mahalanobis")

shifted <- local({
  set.seed(31)
  a <- matrix(rnorm(60 * 3), ncol = 3)
  b <- matrix(rnorm(60 * 3), ncol = 3) + 6
  list(x = rbind(a, b), labels = rep(c("a", "b"), each = 60))
})

test_that("well separated classes are classified without error by every notion", {
  train <- c(1:40, 61:100)
  test <- setdiff(1:120, train)
  for (method in all_methods) {
    fit <- depth_classifier(shifted$x[train, ], shifted$labels[train], method = method,
                            seed = 3)
    pred <- predict(fit, shifted$x[test, ])
    expect_s3_class(pred, "factor")
    expect_identical(levels(pred), c("a", "b"))
    expect_identical(as.character(pred), shifted$labels[test], info = method)
  }
})

test_that("points of zero depth in every class go to the class the tie-break prefers", {
  # Two squares; the points between and beyond them lie outside both hulls.
  square <- rbind(c(-1, -1), c(1, -1), c(1, 1), c(-1, 1), c(0, 0), c(0.5, -0.2))
  x <- rbind(square, square * 0.5 + matrix(c(10, 0), 6, 2, byrow = TRUE))
  labels <- factor(rep(c("wide", "narrow"), each = 6), levels = c("wide", "narrow"))
  gap <- rbind(near_wide = c(3, 0), near_narrow = c(8, 0), beyond = c(20, 5))
  for (method in c("tukey", "simplicial")) {
    fit <- depth_classifier(x, labels, method = method)
    d <- predict(fit, gap, type = "depth")
    expect_identical(unname(d), matrix(0, 3, 2), info = method)
    expect_identical(dimnames(d), list(rownames(gap), c("wide", "narrow")))
    expect_identical(as.character(predict(fit, gap[1:2, ])), c("wide", "narrow"),
                     info = method)
    # The second notion decides exactly as it would alone: far beyond both,
    # the wide class's larger scatter wins.
    maha <- sapply(split.data.frame(x, labels), function(cls) depth_mahalanobis(gap, cls))
    expect_identical(unname(as.character(predict(fit, gap))),
                     levels(labels)[max.col(maha)], info = method)
    expect_identical(as.character(predict(fit, gap[3, ])), "wide")
    # Without a tie-break the first class takes every tie.
    none <- depth_classifier(x, labels, method = method, tie_break = NULL,
                             separator = "maxdepth")
    expect_identical(as.character(predict(none, gap)), rep("wide", 3))
    spatial <- depth_classifier(x, labels, method = method, tie_break = "L1")
    expect_identical(spatial$tie_break, "spatial")
    # Units do not matter: the same problem in tiny or huge units.
    for (unit in c(1e-9, 1e9)) {
      scaled <- depth_classifier(x * unit, labels, method = method)
      expect_identical(predict(scaled, gap * unit), predict(fit, gap), info = unit)
    }
  }
  # Only the classes tied at the top compete: a third class deeper by the
  # tie-break but shallower by the rule does not win.
  third <- rbind(x, square * 3 + 4)
  labels3 <- factor(c(as.character(labels), rep("third", 6)))
  fit <- depth_classifier(third, labels3, method = "tukey")
  point <- c(2, 1.5)  # outside wide and narrow, inside third's hull
  d <- predict(fit, point, type = "depth")
  expect_gt(d[, "third"], 0)
  expect_identical(as.character(predict(fit, point)), "third")
})

test_that("iris: the tie-break rescues Tukey depth on setosa vs versicolor", {
  two <- droplevels(iris[1:100, ])
  train <- c(1:25, 51:75)
  test <- setdiff(1:100, train)
  fit <- depth_classifier(two[train, 1:4], two$Species[train], method = "tukey", seed = 5)
  d <- predict(fit, two[test, 1:4], type = "depth")
  expect_gt(sum(rowSums(d) == 0), 10)  # many test flowers lie outside both hulls
  expect_identical(unname(predict(fit, two[test, 1:4])), two$Species[test])
})

test_that("predictions repeat, follow the naming rule and give NA for missing rows", {
  set.seed(8)
  fit <- depth_classifier(shifted$x, shifted$labels, method = "projection")
  new <- rbind(p = c(0, 0, 0), q = c(NA, 1, 1), r = c(6, 6, 6))
  a <- predict(fit, new)
  set.seed(99)
  expect_identical(predict(fit, new), a)
  expect_identical(as.character(a), c("a", NA, "b"))
  expect_named(a, c("p", "q", "r"))
  expect_named(predict(fit, unname(new)), NULL)
  # Without new data, the training rows in their order.
  expect_identical(as.character(predict(fit)), shifted$labels)
  d <- predict(fit, new, type = "depth")
  expect_identical(d[, "b"],
                   depth_values(depth_projection(new, shifted$x[61:120, ], seed = fit$args$seed)))
  expect_output(print(fit), "projection depth, 3 columns")
})

test_that("bad training input is a classed error", {
  cases <- list(
    quote(depth_classifier(shifted$x, shifted$labels[-1])),
    quote(depth_classifier(shifted$x, replace(shifted$labels, 3, NA))),
    quote(depth_classifier(shifted$x, rep("a", 120))),
    quote(depth_classifier(shifted$x, shifted$labels, method = "zonoid")),
    quote(depth_classifier(shifted$x, shifted$labels, tie_break = "nope"))
  )
  for (case in cases) {
    expect_error(eval(case), class = "varnex_error_argument", info = deparse(case))
  }
  expect_error(depth_classifier(iris[, 1:5], iris$Species), class = "varnex_error_type")
})

# Normal against scaled Cauchy: nested depth contours, no difference of
# location for the maximum-depth rule to use.
scale_pair <- local({
  set.seed(3)
  draw <- function(n) rbind(matrix(rnorm(2 * n), ncol = 2), matrix(rcauchy(2 * n), ncol = 2) * 2)
  list(x = draw(60), y = rep(c("normal", "cauchy"), each = 60),
       test = draw(100), truth = rep(c("normal", "cauchy"), each = 100))
})

test_that("DD-plot separators learn a scale difference the maximum-depth rule cannot", {
  accuracy <- function(separator, method) {
    fit <- depth_classifier(scale_pair$x, scale_pair$y, method = method,
                            separator = separator, seed = 1)
    mean(predict(fit, scale_pair$test) == scale_pair$truth)
  }
  for (method in c("spatial", "tukey")) {
    expect_lt(accuracy("maxdepth", method), 0.6)
    expect_gt(accuracy("knn", method), 0.72)
    expect_gt(accuracy("polynomial", method), 0.72)
  }
})

test_that("every separator predicts new data, repeatably, with names and NA rows", {
  new <- rbind(p = c(0.1, -0.2), q = c(NA, 1), r = c(40, -25))
  for (separator in c("knn", "polynomial", "maxdepth")) {
    fit <- depth_classifier(scale_pair$x, scale_pair$y, method = "projection",
                            separator = separator, seed = 2)
    a <- predict(fit, new)
    expect_identical(levels(a), c("cauchy", "normal"))
    expect_named(a, c("p", "q", "r"))
    # The maximum-depth rule may give the centre to either class.
    expect_identical(as.character(a)[-1], c(NA, "cauchy"), info = separator)
    if (separator != "maxdepth") expect_identical(as.character(a[1]), "normal")
    expect_identical(predict(fit, new), a)
    expect_identical(predict(fit, scale_pair$x[1:3, ]), predict(fit)[1:3])
    expect_output(print(fit), "projection depth, 2 columns")
  }
  expect_output(print(fit), "Maximum-depth classifier")
  knn <- depth_classifier(scale_pair$x, scale_pair$y, separator = "k-nn")
  expect_output(print(knn), "k-nearest-neighbour separator, spatial depth")
  expect_output(print(knn), sprintf("k = %d", knn$pairs[[1]]$k))
  poly <- depth_classifier(scale_pair$x, scale_pair$y, separator = "poly", max_degree = 2)
  expect_output(print(poly), "polynomial separator, spatial depth")
  expect_lte(poly$pairs[[1]]$degree, 2)
})

test_that("several classes vote pairwise, each pair as a two-class classifier would", {
  set.seed(17)
  centres <- rbind(c(0, 0), c(3, 0), c(0, 3))
  x <- centres[rep(1:3, each = 40), ] + matrix(rnorm(240), ncol = 2)
  y <- factor(rep(c("a", "b", "c"), each = 40))
  test <- centres[rep(1:3, each = 30), ] + matrix(rnorm(180), ncol = 2)
  for (separator in c("knn", "polynomial")) {
    fit <- depth_classifier(x, y, separator = separator)
    expect_length(fit$pairs, 3L)
    pred <- predict(fit, test)
    expect_gt(mean(pred == rep(c("a", "b", "c"), each = 30)), 0.75)
    # The votes of the three pairs, each from a classifier of its two classes.
    votes <- matrix(0, nrow(test), 3, dimnames = list(NULL, levels(y)))
    for (pair in list(c("a", "b"), c("a", "c"), c("b", "c"))) {
      keep <- y %in% pair
      two <- depth_classifier(x[keep, ], droplevels(y[keep]), separator = separator)
      won <- as.character(predict(two, test))
      votes[cbind(seq_len(nrow(test)), match(won, levels(y)))] <-
        votes[cbind(seq_len(nrow(test)), match(won, levels(y)))] + 1
    }
    decided <- apply(votes, 1L, max) == 2
    expect_gt(sum(decided), 80)
    expect_identical(as.character(pred[decided]), levels(y)[max.col(votes)[decided]],
                     info = separator)
  }
})

test_that("DD-plot separators send outsiders to the tie-break and one-sided zeros across", {
  # Tukey depth: the first three points lie outside both hulls, the last
  # inside the wide class's hull only.
  square <- rbind(c(-1, -1), c(1, -1), c(1, 1), c(-1, 1), c(0, 0), c(0.5, -0.2),
                  c(-0.4, 0.6), c(0.3, 0.8))
  x <- rbind(square, square * 0.5 + matrix(c(10, 0), 8, 2, byrow = TRUE))
  labels <- factor(rep(c("wide", "narrow"), each = 8), levels = c("wide", "narrow"))
  points <- rbind(c(3, 0), c(8, 0), c(20, 5), c(0.9, 0.9))
  for (separator in c("knn", "polynomial")) {
    fit <- depth_classifier(x, labels, method = "tukey", separator = separator)
    d <- predict(fit, points, type = "depth")
    expect_identical(unname(d[1:3, ]), matrix(0, 3, 2))
    expect_identical(unname(d[4, ] > 0), c(TRUE, FALSE))
    maha <- sapply(split.data.frame(x, labels), function(cls) depth_mahalanobis(points, cls))
    expect_identical(as.character(predict(fit, points)),
                     c(levels(labels)[max.col(maha[1:3, ])], "wide"), info = separator)
    # The linear discriminant: each class's mean, the pooled covariance.
    lda <- depth_classifier(x, labels, method = "tukey", separator = separator,
                            tie_break = "LDA")
    pooled <- (cov(x[1:8, ]) + cov(x[9:16, ])) / 2
    maha <- sapply(split.data.frame(x, labels),
                   function(cls) depth_mahalanobis(points, cls, sigma = pooled))
    expect_identical(as.character(predict(lda, points)),
                     c(levels(labels)[max.col(maha[1:3, ])], "wide"), info = separator)
    expect_output(print(lda), "pooled covariance")
  }
})

test_that("bad separator settings are classed errors", {
  cases <- list(
    quote(depth_classifier(shifted$x, shifted$labels, separator = "svm")),
    quote(depth_classifier(shifted$x, shifted$labels, separator = c("knn", "polynomial"))),
    quote(depth_classifier(shifted$x, shifted$labels, separator = "polynomial", max_degree = 0)),
    quote(depth_classifier(shifted$x, shifted$labels, separator = "polynomial", folds = 1))
  )
  for (case in cases) {
    expect_error(eval(case), class = "varnex_error_argument", info = deparse(case))
  }
})
