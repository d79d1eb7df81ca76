x3 <- as.matrix(iris[1:3, 1:4])
cloud4 <- as.matrix(iris[, 1:4])

test_that("a native error keeps its message and classes behind the varnex ones", {
  native <- varnex:::native
  cases <- list(
    # routine called with bad arguments, message, the routine's own class
    list(function() native(varnex:::tukey_depth_cpp)(x3, x3, 0.1, 8L, 1L, 1L, 1L),
         "data must have more rows than columns (n > d).", "Rcpp::exception"),
    list(function() native(varnex:::simplicial_depth_cpp)(x3, x3, 0.1, 8L, 1L, 1L, 1L),
         "data must have at least d+1 rows to form a simplex.", "Rcpp::exception"),
    list(function() native(varnex:::spatial_depth_cpp)(x3, cloud4[, 1:2]),
         "x and data must have the same number of columns.", "Rcpp::exception"),
    list(function() native(varnex:::spatial_depth_cpp)(x3, iris),
         "Not compatible with requested type: [type=list; target=double].",
         "Rcpp::not_compatible"),
    list(function() native(varnex:::mahalanobis_depth_cpp)(x3, cloud4, NULL, -diag(4)),
         "Supplied sigma is not positive definite.", "Rcpp::exception"),
    list(function() native(varnex:::depth_outlyingness)(c(0.5, -1)),
         "Depth values must be positive.", "Rcpp::exception")
  )
  for (case in cases) {
    err <- tryCatch(case[[1]](), error = identity)
    expect_identical(class(err), c("varnex_error_native", "varnex_error", case[[3]],
                                   "C++Error", "error", "condition"), info = case[[2]])
    expect_identical(conditionMessage(err), case[[2]])
  }
})

test_that("native errors name the user's call; other failures pass unchanged", {
  native <- varnex:::native
  negative <- function(call) native(varnex:::depth_outlyingness, call)(c(0.5, -1))
  user <- quote(outlyingness(depth = d))
  err <- tryCatch(negative(user), error = identity)
  expect_identical(conditionCall(err), user)
  expect_identical(conditionMessage(err), "Depth values must be positive.")

  # A call holding the data themselves (from do.call) is cut down to the
  # function's name, or to nothing when it holds the function too.
  values <- seq(0.1, 1, length.out = 2000)
  err <- tryCatch(negative(as.call(list(as.name("outlyingness"), values))), error = identity)
  expect_identical(conditionCall(err), quote(outlyingness()))
  err <- tryCatch(negative(as.call(list(varnex::outlyingness, values))), error = identity)
  expect_null(conditionCall(err))
  expect_s3_class(err, "varnex_error_native")

  # An interrupt stays an interrupt; an error in the arguments is not the
  # routine's and keeps its own class.
  interrupting <- function(...) stop(structure(class = c("interrupt", "condition"), list()))
  how <- tryCatch(varnex:::native(interrupting)(1), interrupt = function(e) "interrupt",
                  error = function(e) "error")
  expect_identical(how, "interrupt")
  err <- tryCatch(varnex:::native(identity)(stop("bad argument")), error = identity)
  expect_false(inherits(err, "varnex_error_native"))
  expect_identical(conditionMessage(err), "bad argument")
})

test_that("a wrapped routine is still recognised by the cost estimate of a run", {
  params <- list(0.03, 64L, 10L, 100L)
  for (routine in list(varnex:::simplicial_depth_cpp, varnex:::tukey_depth_cpp)) {
    expect_identical(
      varnex:::monte_carlo_row_seconds(varnex:::native(routine), c(500, 3), params),
      varnex:::monte_carlo_row_seconds(routine, c(500, 3), params)
    )
  }
  expect_false(identical(
    varnex:::monte_carlo_row_seconds(varnex:::simplicial_depth_cpp, c(500, 3), params),
    varnex:::monte_carlo_row_seconds(varnex:::tukey_depth_cpp, c(500, 3), params)
  ))
})
