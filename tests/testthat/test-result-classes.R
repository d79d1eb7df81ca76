# Results that say how they were made: depth vectors with their provenance,
# and the classed contour, bagplot and median objects.

new_result <- varnex:::new_depth_result

test_that("every engine prints its values and one line of provenance", {
  cases <- list(
    list(new_result(c(a = 0.25, b = 0.5), "spatial", "exact"), "# Spatial depth, exact$"),
    list(new_result(c(0.1, 0.3), "tukey", "random", seed = 42L, draws = c(3072, 32000, 5000)),
         paste0("# Tukey depth, estimate \\(random directions, upper bound\\), seed 42, ",
                "up to 32000 directions per point \\(at least 3072\\)$")),
    list(new_result(0.4, "projection", "refined", seed = 7L, draws = 1000),
         paste0("# Projection depth, estimate \\(refined search, upper bound\\), seed 7, ",
                "1000 directions per point$")),
    list(new_result(0.4, "tukey", "shared", seed = 3L, draws = c(500, 500)),
         "shared directions, upper bound\\), seed 3, 500 directions per point$"),
    list(new_result(0.4, "tukey", "refined", seed = 3, draws = c(1000, 1960)),
         "refined search, upper bound\\), seed 3, 1000-1960 directions per point$"),
    list(new_result(0.3, "mahalanobis", "exact", centre = "mcd", scatter = "mcd"),
         "^# Mahalanobis depth, exact \\(MCD centre and scatter\\)$"),
    list(new_result(0.2, "simplicial", "random", seed = 123456789L, draws = c(200, 900)),
         paste0("random simplices, unbiased, either side\\), seed 123456789, ",
                "up to 900 simplices per point \\(at least 200\\)$"))
  )
  for (case in cases) {
    out <- capture.output(print(case[[1]]))
    expect_match(out[length(out)], case[[2]])
    # the lines above are exactly those of the plain named vector
    plain <- stats::setNames(as.numeric(case[[1]]), names(case[[1]]))
    expect_identical(out[-length(out)], capture.output(print(plain)))
    expect_identical(format(case[[1]]), format(plain))
  }
  # exact values carry no seed, draws or side, whatever was passed
  e <- new_result(0.5, "tukey", "exact", seed = 1L, draws = 10)
  expect_identical(provenance(e), list(notion = "tukey", engine = "exact", exact = TRUE,
                                       seed = NULL, draws = NULL, side = NULL))
  expect_error(provenance(c(0.1, 0.2)), class = "varnex_error_type")
})

test_that("subsets keep the provenance, arithmetic gives plain values", {
  d <- new_result(c(a = 0.1, b = 0.3, c = 0.2), "tukey", "random", seed = 42L,
                  draws = c(100, 400))
  p <- provenance(d)
  for (sub in list(d[2:3], d[-1], d["b"], d[c(TRUE, FALSE, TRUE)], sort(d), rev(d),
                   utils::head(d, 2), d[])) {
    expect_s3_class(sub, "varnex_depth")
    expect_identical(provenance(sub), p)
  }
  expect_identical(names(sort(d)), c("a", "c", "b"))
  expect_identical(as.numeric(sort(d)), c(0.1, 0.2, 0.3))
  # arithmetic, Math functions and comparisons: a depth times n is no
  # longer a depth
  plain <- c(a = 0.1, b = 0.3, c = 0.2)
  expect_identical(d * 3, plain * 3)
  expect_identical(1 - d, 1 - plain)
  expect_identical(-d, -plain)
  expect_identical(sqrt(d), sqrt(plain))
  expect_identical(round(d, 1), round(plain, 1))
  expect_identical(d > 0.15, plain > 0.15)
  expect_identical(d + d, plain + plain)
  # the values as base R sees them
  expect_identical(as.numeric(d), c(0.1, 0.3, 0.2))
  expect_identical(as.vector(d), c(0.1, 0.3, 0.2))
  expect_identical(mean(d), mean(plain))
  expect_identical(median(d), median(plain))
  expect_identical(which.max(d), c(b = 2L))
  expect_identical(max(d), 0.3)
  expect_identical(names(d), c("a", "b", "c"))
  expect_identical(matrix(d, 1), matrix(plain, 1))
  expect_identical(data.frame(v = d), data.frame(v = plain))
  expect_identical(as.data.frame(d), data.frame(depth = c(0.1, 0.3, 0.2),
                                                row.names = c("a", "b", "c")))
  expect_identical(as.data.frame(unname(d)), data.frame(depth = c(0.1, 0.3, 0.2)))
  # a value written from elsewhere leaves plain values
  d[1] <- 0.9
  expect_identical(d, c(a = 0.9, b = 0.3, c = 0.2))
})

test_that("results made the same way join, with the draws of all blocks", {
  a <- new_result(c(0.1, 0.2), "projection", "random", seed = 5L, draws = c(300, 800))
  b <- new_result(0.3, "projection", "random", seed = 5L, draws = c(100, 500))
  joined <- c(a, b)
  expect_identical(as.numeric(joined), c(0.1, 0.2, 0.3))
  expect_identical(provenance(joined)$draws, c(100, 800))
  expect_identical(provenance(joined)[-5], provenance(a)[-5])
  expect_identical(varnex:::combine_depth_results(list(a, NULL, b)), joined)
  # an assignment from a result made the same way keeps the record
  a[2] <- b
  expect_identical(provenance(a)$draws, c(100, 800))
  # made differently: c() gives plain values, the block combiner refuses
  other_seed <- new_result(0.3, "projection", "random", seed = 6L, draws = 100)
  exact <- new_result(0.3, "spatial", "exact")
  expect_identical(c(a, other_seed), c(0.1, 0.3, 0.3))
  expect_identical(c(exact, 0.5), c(0.3, 0.5))
  expect_error(varnex:::combine_depth_results(list(a, other_seed)),
               class = "varnex_error_argument")
  expect_null(varnex:::combine_depth_results(list()))
  s <- capture.output(summary(joined))
  expect_match(s[length(s)], "^# Projection depth, estimate")
  expect_match(s[2], "0\\.1")
})

test_that("contours, bagplots and medians are classed, print and plot again", {
  pdf(NULL)
  on.exit(dev.off())
  data <- faithful[seq(1, 272, by = 8), ]
  g <- depth_contour(data, "mahalanobis", grid = 5, nlevels = 4)
  expect_s3_class(g, "varnex_contour")
  expect_match(capture.output(print(g))[1],
               "^Mahalanobis depth contours of 34 observations over a 5 x 5 grid$")
  expect_identical(plot(g, col = "grey", points = FALSE, main = "again"), g)
  expect_error(plot(g, pch = NA), "`pch`", class = "varnex_error_argument")
  # the record of the depths drawn, once they carry one
  attr(g, "provenance") <- provenance(new_result(0.1, "tukey", "refined", seed = 1L,
                                                 draws = 1000))
  out <- capture.output(print(g))
  expect_match(out[length(out)], "^# Tukey depth, estimate \\(refined search")

  set.seed(1)
  x <- rbind(matrix(rnorm(60), ncol = 2), c(6, 6), c(-5, 4))
  rownames(x) <- sprintf("p%02d", seq_len(nrow(x)))
  b <- bagplot(x, plot = FALSE)
  expect_s3_class(b, "varnex_bagplot")
  expect_named(b, c("median", "bag", "fence", "loop", "outliers", "depth"))
  out <- capture.output(print(b))
  expect_match(out[1], "^Bagplot of 32 observations \\(exact Tukey depth\\), fence factor 3$")
  expect_match(out[4], "^Outliers: p31, p32$")
  expect_identical(plot(b, show_fence = TRUE, main = "again"), b)
  expect_identical(withVisible(bagplot(x))$visible, FALSE)
  expect_identical(provenance(b$depth)$engine, "exact")
  out <- capture.output(print(bagplot(unname(x), plot = FALSE)))
  expect_match(out[4], "^Outliers: 31, 32$")
  expect_identical(as.numeric(b$depth), as.numeric(depth_tukey(x, exact = TRUE)))

  m <- depth_median(x, "tukey")
  expect_s3_class(m, "varnex_median")
  expect_identical(attr(m, "engine"), "exact")
  expect_identical(m + 0, c(m[1], m[2]))
  expect_false(is.object(m * 2))
  out <- capture.output(print(m))
  expect_match(out[length(out)], "^# Tukey median, depth 0\\.[0-9]+ within the sample, exact$")
  for (cols in list(1, 1:2, c(1:2, 1))) {
    sample <- x[, cols, drop = FALSE]
    expect_identical(plot(depth_median(sample), sample), depth_median(sample))
  }
  expect_error(plot(m, x[, 1]), class = "varnex_error_dimension")
})
