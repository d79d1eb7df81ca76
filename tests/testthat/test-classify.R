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
    none <- depth_classifier(x, labels, method = method, tie_break = NULL)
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
  expect_identical(d[, "b"], depth_projection(new, shifted$x[61:120, ], seed = fit$args$seed))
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
