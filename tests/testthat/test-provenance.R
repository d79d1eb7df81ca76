# Every depth function returns a result that records how it was made: the
# notion, the engine, the seed actually used, the directions or simplices per
# point and the side of the exact value. The record must match what the
# engine did and survive the paths a run can take.

prov_data <- withr::with_seed(23, {
  data <- matrix(rnorm(40 * 4), ncol = 4)
  list(d4 = data, q4 = rbind(a = data[1, ], b = c(0, 0, 0, 0), c = data[7, ] / 2),
       d3 = data[, 1:3], q3 = data[1:3, 1:3], d2 = data[, 1:2], q2 = data[1:3, 1:2])
})

# One call per notion and engine, with the record it must carry: engine,
# seed, draws per point (range) and side; exact engines have none of the last
# three.
prov_cases <- function() {
  p <- prov_data
  list(
    list("tukey", depth_tukey(p$q2, p$d2), "exact"),
    list("tukey", depth_tukey(p$q3, p$d3, exact = TRUE, seed = 4), "exact"),
    list("tukey", depth_tukey(p$q4, p$d4, seed = 11), "refined", 11, c(1000, 1960), "upper"),
    list("tukey", depth_tukey(p$q4, p$d4, directions = 200, seed = -1), "shared",
         2^32 - 1, c(200, 200), "upper"),
    list("tukey", depth_tukey(p$q2, p$d2, exact = FALSE, batch_size = 8, min_batches = 2,
                              seed = 2^32 + 5), "random", 5, c(16, 4000), "upper"),
    list("projection", depth_projection(p$q4, p$d4, directions = 100, search = "refined",
                                        seed = 3), "refined", 3, c(100, 112), "upper"),
    list("projection", depth_projection(p$q4, p$d4, directions = 50, seed = 3), "shared",
         3, c(50, 50), "upper"),
    # no minimum: the rule still draws one batch; more than 500 fix the count
    list("projection", depth_projection(p$q2, p$d2, batch_size = 4, min_batches = 0,
                                        seed = 3), "random", 3, c(4, 2000), "upper"),
    list("projection", depth_projection(p$q2, p$d2, batch_size = 2, min_batches = 600,
                                        seed = 3), "random", 3, c(1200, 1200), "upper"),
    list("simplicial", depth_simplicial(p$q2, p$d2, seed = 6), "exact"),
    list("simplicial", depth_simplicial(p$q3, p$d3, batch_size = 16, min_batches = 2,
                                        max_batches = 5, seed = 6),
         "random", 6, c(32, 80), "either"),
    list("simplicial", depth_simplicial(p$q3, p$d3, batch_size = 16, min_batches = 0,
                                        max_batches = 0, seed = 6),
         "random", 6, c(16, 16), "either"),
    list("spatial", depth_spatial(p$q4, p$d4), "exact"),
    list("mahalanobis", depth_mahalanobis(p$q4, p$d4), "exact"),
    # depth() passes the front end's result through, and drops the seed
    # for the exact notions
    list("spatial", depth(p$q4, p$d4, seed = 1), "exact"),
    list("tukey", depth(p$q4, p$d4, method = "tukey", directions = 200, seed = -1), "shared",
         2^32 - 1, c(200, 200), "upper")
  )
}

test_that("each notion and engine records what it did", {
  for (case in prov_cases()) {
    d <- case[[2]]
    engine <- case[[3]]
    info <- paste(case[[1]], engine)
    expect_s3_class(d, "varnex_depth")
    p <- provenance(d)
    expect_identical(p[1:3], list(notion = case[[1]], engine = engine,
                                  exact = engine == "exact"), info = info)
    if (engine == "exact") {
      expect_null(p$seed, info = info)
      expect_null(p$draws, info = info)
      expect_null(p$side, info = info)
    } else {
      expect_identical(p$seed, case[[4]], info = info)
      expect_identical(p$draws, case[[5]], info = info)
      expect_identical(p$side, case[[6]], info = info)
    }
    # one line of provenance below the plain values
    out <- capture.output(print(d))
    expect_identical(out[-length(out)], capture.output(print(depth_values(d))), info = info)
    expect_match(out[length(out)], paste0("^# ", varnex:::method_label(case[[1]]), " depth, ",
                                          if (engine == "exact") "exact" else "estimate"),
                 info = info)
    # the routines report depths only: a range of per-point draws is what
    # the stopping rule allows
    if (engine == "random" && diff(case[[5]]) > 0) {
      expect_match(out[length(out)], "up to", info = info)
    }
  }
})

test_that("the Mahalanobis depth records its centre and scatter", {
  p <- prov_data
  cases <- list(
    list(list(), "moment", "moment", "sample mean and covariance"),
    list(list(scatter = "mcd"), "mcd", "mcd", "MCD centre and scatter"),
    list(list(mu = rep(0, 4), sigma = diag(4)), "given", "given", "given centre and scatter"),
    list(list(mu = rep(0, 4)), "given", "moment", "given centre, sample covariance"),
    list(list(sigma = diag(4), scatter = "mcd"), "mcd", "given", "MCD centre, given scatter")
  )
  for (case in cases) {
    d <- do.call(depth_mahalanobis, c(list(p$q4, p$d4), case[[1]]))
    record <- provenance(d)
    expect_identical(record[c("centre", "scatter")],
                     list(centre = case[[2]], scatter = case[[3]]), info = case[[4]])
    expect_identical(utils::tail(capture.output(print(d)), 1),
                     paste0("# Mahalanobis depth, exact (", case[[4]], ")"))
  }
  # through depth(), and not for other notions
  expect_identical(provenance(depth(p$q4, p$d4, method = "maha", scatter = "mcd"))$scatter,
                   "mcd")
  expect_false("scatter" %in% names(provenance(depth_spatial(p$q4, p$d4))))
})

test_that("a seed drawn from R's generator is recorded and gives the values again", {
  p <- prov_data
  calls <- list(
    refined = function(seed) depth_tukey(p$q4, p$d4, seed = seed),
    shared = function(seed) depth_projection(p$q4, p$d4, directions = 40, seed = seed),
    random = function(seed) {
      depth_tukey(p$q2, p$d2, exact = FALSE, batch_size = 8, min_batches = 2, seed = seed)
    },
    simplicial = function(seed) {
      depth_simplicial(p$q3, p$d3, batch_size = 16, min_batches = 2, max_batches = 4,
                       seed = seed)
    }
  )
  for (name in names(calls)) {
    d <- withr::with_seed(99, calls[[name]](NULL))
    seed <- provenance(d)$seed
    expect_true(seed >= 0 && seed < 2^32 && seed == round(seed), info = name)
    # the same draw from R's generator, and the seed passed back
    expect_identical(withr::with_seed(99, calls[[name]](NULL)), d, info = name)
    expect_identical(calls[[name]](seed), d, info = name)
  }
})

test_that("the record survives subsetting, blocks, checkpoints and a future plan", {
  skip_if_not_installed("future")
  p <- prov_data
  run <- function() {
    depth_projection(p$q2, p$d2, batch_size = 8, min_batches = 2, seed = 5)
  }
  whole <- withr::with_options(list(varnex.future = FALSE), run())
  expect_identical(provenance(whole[2:3]), provenance(whole))
  expect_identical(provenance(whole[c("c", "a")]), provenance(whole))
  folder <- withr::local_tempdir()
  paths <- list(
    rows = list(varnex.block_size = 1, varnex.future = FALSE),
    checkpoint = list(varnex.block_size = 2, varnex.checkpoint = folder, varnex.future = FALSE),
    # the same again: every block comes from the checkpoint
    resumed = list(varnex.block_size = 2, varnex.checkpoint = folder, varnex.future = FALSE),
    future = list(varnex.block_size = 1, varnex.future = TRUE, varnex.progress = FALSE)
  )
  oplan <- future::plan(future::sequential)
  withr::defer(future::plan(oplan))
  for (name in names(paths)) {
    expect_identical(withr::with_options(paths[[name]], run()), whole, info = name)
  }
  expect_length(list.files(folder, recursive = TRUE), 2L)
})

test_that("consumers of depths see plain values", {
  p <- prov_data
  a <- depth_spatial(p$q4, p$d4)
  b <- depth_tukey(p$q4, p$d4, directions = 100, seed = 1)
  both <- cbind(a, b)
  expect_identical(both, cbind(a = depth_values(a), b = depth_values(b)))
  expect_identical(rbind(a, b), rbind(a = depth_values(a), b = depth_values(b)))
  expect_identical(unlist(list(a, b)), c(depth_values(a), depth_values(b)))
  # the outlyingness is no depth: plain numbers with the names
  expect_identical(outlyingness(b), outlyingness(depth_values(b)))
  # depth_outliers(): a plain column, the record beside it
  flags <- depth_outliers(p$q4, p$d4, method = "tukey", directions = 100, seed = 1)
  expect_false(is.object(flags$depth))
  expect_identical(flags$depth, as.numeric(b))
  expect_identical(attr(flags, "provenance"), provenance(b))
})
