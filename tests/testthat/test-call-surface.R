# The .Call surface: registration, conversion of arguments and the way
# failures reach R. Routines are called by their registered names.

cpp_classes <- function(first) c(first, "C++Error", "error", "condition")

cloud <- matrix(c(0.3, -1.2, 2.1, 0.8, -0.4, 1.5, -2.2, 0.1, 0.9, -0.7,
                  1.1, 0.2, -0.9, 1.7, 0.4, -1.6, 0.6, 2.3, -0.3, -1.1), ncol = 2)
queries <- cloud[c(1, 4, 9), ] + 0.25

test_that("exactly the six routines are registered, with their argument counts", {
  routines <- getDLLRegisteredRoutines("varnex")
  calls <- routines$.Call
  expect_identical(
    vapply(calls, function(r) r$name, "", USE.NAMES = FALSE),
    c("_varnex_mahalanobis_depth_cpp", "_varnex_depth_outlyingness",
      "_varnex_projection_depth_cpp", "_varnex_simplicial_depth_cpp",
      "_varnex_spatial_depth_cpp", "_varnex_tukey_depth_cpp")
  )
  expect_identical(vapply(calls, function(r) r$numParameters, 0L, USE.NAMES = FALSE),
                   c(4L, 1L, 7L, 7L, 2L, 7L))
  expect_length(routines$.C, 0)
  expect_length(routines$.Fortran, 0)
  expect_length(routines$.External, 0)
})

test_that("unregistered symbols cannot be reached and argument counts are enforced", {
  expect_false(getLoadedDLLs()[["varnex"]][["dynamicLookup"]])
  # R_init_varnex is an exported symbol of the library, but not a routine.
  expect_false(is.loaded("R_init_varnex", PACKAGE = "varnex"))
  expect_true(is.loaded("_varnex_spatial_depth_cpp", PACKAGE = "varnex"))
  expect_error(.Call("_varnex_spatial_depth", cloud, cloud, PACKAGE = "varnex"),
               "not available for .Call()", fixed = TRUE)
  expect_error(.Call("_varnex_spatial_depth_cpp", cloud),
               "Incorrect number of arguments (1), expecting 2", fixed = TRUE)
  expect_error(.Call("_varnex_depth_outlyingness", 1, 2),
               "Incorrect number of arguments (2), expecting 1", fixed = TRUE)
})

test_that("conversion failures reach R with Rcpp's classes and messages", {
  not_compatible <- "Rcpp::not_compatible"
  cases <- list(
    list("data frame as data", not_compatible,
         "Not compatible with requested type: [type=list; target=double].",
         function() .Call("_varnex_spatial_depth_cpp", queries, as.data.frame(cloud))),
    list("character matrix as x", not_compatible,
         "Not compatible with requested type: [type=character; target=double].",
         function() .Call("_varnex_spatial_depth_cpp", matrix("a", 1, 2), cloud)),
    list("NULL as data", not_compatible,
         "Not compatible with requested type: [type=NULL; target=double].",
         function() .Call("_varnex_mahalanobis_depth_cpp", queries, NULL, NULL, NULL)),
    list("plain vector as x", "Rcpp::not_a_matrix", "Not a matrix.",
         function() .Call("_varnex_spatial_depth_cpp", c(0.1, 0.2), cloud)),
    list("tol of length 2", not_compatible, "Expecting a single value: [extent=2].",
         function() native_tukey(queries, cloud, tol = c(0.1, 0.2))),
    list("NULL tol", not_compatible, "Expecting a single value: [extent=0].",
         function() native_tukey(queries, cloud, tol = NULL)),
    list("character tol", not_compatible,
         "Not compatible with requested type: [type=character; target=double].",
         function() native_tukey(queries, cloud, tol = "0.1")),
    list("batch_size of length 2", not_compatible, "Expecting a single value: [extent=2].",
         function() native_tukey(queries, cloud, batch_size = 1:2)),
    list("character seed", not_compatible,
         "Not compatible with requested type: [type=character; target=integer].",
         function() native_tukey(queries, cloud, seed = "1")),
    list("character depths", not_compatible,
         "Not compatible with requested type: [type=character; target=double].",
         function() .Call("_varnex_depth_outlyingness", "0.5"))
  )
  for (case in cases) {
    e <- native_error(case[[4]]())
    expect_identical(class(e), cpp_classes(case[[2]]), info = case[[1]])
    expect_identical(conditionMessage(e), case[[3]], info = case[[1]])
  }
})

test_that("an argument error of a depth function reaches R as an Rcpp::exception", {
  msg <- "x and data must have the same number of columns."
  e <- native_error(.Call("_varnex_spatial_depth_cpp", matrix(0, 1, 3), cloud))
  expect_identical(class(e), cpp_classes("Rcpp::exception"))
  expect_identical(conditionMessage(e), msg)
  expect_named(unclass(e), c("message", "call", "cppstack"))

  # The user-facing functions check the same first: a classed error of the
  # R layer, before the routine runs.
  expect_error(depth_spatial(c(1, 2), cloud[1, , drop = FALSE]), "needs at least 2",
               class = "varnex_error_dimension")
  expect_error(depth_mahalanobis(c(1, 2), cloud[1:2, ]), "needs at least 3",
               class = "varnex_error_dimension")
})

test_that("integer and logical matrices give the same depths as doubles", {
  int_data <- matrix(c(3L, -1L, 4L, 1L, -5L, 9L, 2L, -6L, 5L, 3L, 5L, -8L), ncol = 2)
  int_x <- int_data[2:4, ] + 1L
  dbl_data <- int_data
  storage.mode(dbl_data) <- "double"
  dbl_x <- int_x
  storage.mode(dbl_x) <- "double"
  for (routine in c("_varnex_spatial_depth_cpp", "_varnex_mahalanobis_depth_cpp")) {
    args <- if (grepl("spatial", routine)) list() else list(NULL, NULL)
    expect_identical(do.call(.Call, c(list(routine, int_x, int_data), args)),
                     do.call(.Call, c(list(routine, dbl_x, dbl_data), args)),
                     info = routine)
  }
  lgl <- matrix(c(TRUE, FALSE, TRUE, TRUE, FALSE, FALSE), ncol = 2)
  expect_identical(.Call("_varnex_spatial_depth_cpp", lgl, lgl),
                   .Call("_varnex_spatial_depth_cpp", lgl + 0, lgl + 0))
  # The caller's integer matrix is left as it was.
  expect_identical(storage.mode(int_data), "integer")
})

test_that("double counts are truncated toward zero", {
  # Projection depth is a continuous function of the directions drawn, so a
  # batch of another size or another seed shows in the value. A
  # deterministic division of each batch into chunks makes calls comparable.
  projection <- function(batch_size = 10L, seed = 7L) {
    native_projection(queries, cloud, 0.01, batch_size, 2L, 2L, seed)
  }
  with_envvars(c(RCPP_PARALLEL_BACKEND = "tinythread", RCPP_PARALLEL_NUM_THREADS = "2"), {
    expect_identical(projection(batch_size = 10.7), projection(batch_size = 10L))
    expect_false(identical(projection(batch_size = 11L), projection(batch_size = 10L)))
    expect_identical(projection(seed = 7.9), projection(seed = 7L))
    expect_false(identical(projection(seed = 8L), projection(seed = 7L)))
  })
})

test_that("results do not depend on R's random-number seed", {
  with_envvars(c(RCPP_PARALLEL_BACKEND = "tinythread", RCPP_PARALLEL_NUM_THREADS = "2"), {
    set.seed(1)
    first <- list(native_tukey(queries, cloud, 0.01, 16L, 2L, 2L, 7L),
                  native_spatial(queries, cloud),
                  native_mahalanobis(queries, cloud))
    set.seed(2)
    second <- list(native_tukey(queries, cloud, 0.01, 16L, 2L, 2L, 7L),
                   native_spatial(queries, cloud),
                   native_mahalanobis(queries, cloud))
  })
  expect_identical(first, second)
})
