# The fast paths of the Tukey and projection kernels (angular order in two
# dimensions, counting in registers, pruning by the running value, the MAD
# settled by a count) against the plain computations they replace,
# direction by direction, on data made to reach the rounding-sensitive
# cases. The native side is compiled from the source tree, so these run only
# from a checkout.

kernel_check_env <- local({
  cache <- NULL
  function() {
    skip_on_cran()
    skip_if_not_installed("Rcpp")
    if (is.null(cache)) {
      cache <<- compile_against_sources(test_path("cpp/kernel_check.cpp"), "@VARNEX_SRC@",
                                        "../../src")
    }
    if (is.null(cache)) skip("package sources not at hand")
    cache
  }
})

# Clouds of n rows in d columns, each with query points: a row of the data,
# a point near the centre and one outside; the special values go into rows
# the generators pick.
fast_path_cases <- function(d, n = 61) {
  set.seed(100 + d)
  normal <- matrix(rnorm(n * d), n)
  ties <- matrix(sample(0:3, n * d, TRUE), n)
  duplicated <- normal[rep(1:7, length.out = n), , drop = FALSE]
  with_query <- normal
  with_query[c(3, 9, 40), ] <- rep(normal[5, ], each = 3)
  nan_inf <- ties
  nan_inf[2, 1] <- NaN
  nan_inf[7, d] <- Inf
  nan_inf[11, 1] <- -Inf
  clouds <- list(normal = normal, ties = ties, duplicated = duplicated,
                 with_query = with_query, nan_inf = nan_inf,
                 tiny = normal * 2^-1040, huge = normal * 1e200,
                 even = normal[-1, , drop = FALSE])
  lapply(clouds, function(data) {
    queries <- list(data[5, ], rep(0.1, d), rep(3, d) * max(1, abs(data[is.finite(data)])))
    list(data = data, queries = queries)
  })
}

test_that("Tukey counts from the angular order, registers and pruning equal the plain count", {
  env <- kernel_check_env()
  floors <- c(0.05, 0.2, 1 / 3, 0.5, 1)
  planar_used <- 0
  pruned <- 0
  for (d in 1:8) {
    for (case_name in names(cases <- fast_path_cases(d))) {
      case <- cases[[case_name]]
      queries <- c(case$queries, list(replace(case$queries[[2]], 1, NaN),
                                      replace(case$queries[[2]], d, Inf)))
      for (qi in seq_along(queries)) {
        res <- env$tukey_paths(case$data, queries[[qi]], 2^32 - 5 + qi, 60L, floors)
        label <- sprintf("d = %d, %s, query %d", d, case_name, qi)
        expect_identical(c(res$plain_bad, res$planar_bad, res$pruned_bad), c(0L, 0L, 0L),
                         label = label)
        planar_used <- planar_used + res$planar_used
        pruned <- pruned + res$pruned
      }
    }
  }
  # The fast paths were taken.
  expect_gt(planar_used, 1000)
  expect_gt(pruned, 1000)
})

test_that("the angular order counts near-ties, copies of the query and non-finite rows directly", {
  env <- kernel_check_env()
  # Observations on lines through the query point, at every scale, with
  # directions perpendicular to them: the rounding of u.y - u.x decides.
  set.seed(7)
  base <- matrix(rnorm(80), 40)
  line <- cbind(1:20, 1:20) * 0.1
  for (scale in c(1e-300, 1e-8, 1, 3e7, 1e140)) {
    data <- rbind(base, line, c(0.3, 0.3), c(0.3, 0.3), c(NaN, 1), c(Inf, -Inf)) * scale
    for (x in list(c(0.3, 0.3) * scale, c(0.05, 0.05) * scale)) {
      res <- env$tukey_paths(data, x, 11, 300L, c(0.1, 0.4))
      expect_identical(c(res$plain_bad, res$planar_bad, res$pruned_bad), c(0L, 0L, 0L),
                       label = sprintf("scale %g", scale))
      expect_identical(res$planar_used, 300L)
      expect_gte(res$planar_direct, 2)
    }
  }
})

test_that("projection selections and the MAD settled by a count equal the full sorts", {
  env <- kernel_check_env()
  floors <- c(0, 0.5, 2, 10)
  skipped <- 0
  for (d in 1:8) {
    for (case_name in names(cases <- fast_path_cases(d))) {
      case <- cases[[case_name]]
      for (qi in seq_along(case$queries)) {
        res <- env$projection_paths(case$data, case$queries[[qi]], 77 + qi, 30L, floors)
        expect_identical(c(res$median_bad, res$outlyingness_bad), c(0L, 0L),
                         label = sprintf("d = %d, %s, query %d", d, case_name, qi))
        skipped <- skipped + res$skipped
      }
    }
  }
  expect_gt(skipped, 1000)
})

test_that("whole depths with the fast paths equal the plain-R reference", {
  # Enough directions that the angular order is built (after 256) and the
  # pruning has a running value to work against; tied, duplicated and
  # query-equal rows.
  set.seed(12)
  data <- rbind(matrix(sample(0:4, 40, TRUE), 20), c(1, 1), c(1, 1), c(2.5, 0.5))
  x <- rbind(c(1, 1), c(2.5, 0.5), c(2, 2.2), c(9, 0))
  for (kind in c("tukey", "projection")) {
    got <- with_parallel_env("tinythread", "1",
                             native_sampled(kind)(x, data, 0.2, 64L, 6L, 1L, 4L))
    want <- ref_depth(kind, x, data, tol = 0.2, batch_size = 64L, min_batches = 6L,
                      patience = 1L, seed = 4)
    expect_identical(got, want, label = kind)
  }
})
