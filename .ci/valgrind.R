# Calls every native routine on small inputs of each awkward shape, for
# valgrind's memcheck: NaN input, one row, zero rows, a one-row data cloud,
# under both parallel back ends, then the same through the R functions. An R
# error is an acceptable answer to any of these; memory errors are what
# valgrind looks for. Sizes are tiny because valgrind runs ~50x slower.
#
# The routines are called through their R wrappers, with arguments matched by
# name, so that a change of signature shows up here as a routine that never
# ran (which fails the script) rather than as a silent gap.

suppressPackageStartupMessages(library(varnex))
ns <- asNamespace("varnex")

set.seed(1)
X <- matrix(rnorm(24), 12, 2)
X_nan <- X
X_nan[3, 1] <- NaN

queries <- list(
  rows = X[1:3, , drop = FALSE],
  one_row = X[1, , drop = FALSE],
  zero_rows = X[0, , drop = FALSE],
  nan = rbind(c(NaN, 0), c(0, NA_real_), c(Inf, 1))
)
clouds <- list(full = X, one_row = X[1, , drop = FALSE], nan = X_nan)

# Values for the wrappers' arguments, by name: loose tolerances and few,
# small batches keep the Monte Carlo loops short.
argument_values <- list(
  tol = 0.2, batch_size = 8L, min_batches = 1L, max_batches = 2L,
  patience = 1L, seed = 1L
)

routines <- c("mahalanobis_depth_cpp", "spatial_depth_cpp", "tukey_depth_cpp",
              "projection_depth_cpp", "simplicial_depth_cpp",
              "depth_outlyingness")

arguments_for <- function(fn, x, data) {
  values <- c(list(x = x, data = data, mu = colMeans(X), sigma = stats::cov(X),
                   depth = c(0.5, 1, NaN, 0.25)),
              argument_values)
  formal_names <- names(formals(fn))
  values[intersect(formal_names, names(values))]
}

ran <- setNames(integer(length(routines)), routines)
errors <- character()
outcome <- function(label, expr) {
  res <- tryCatch({
    force(expr)
    TRUE
  }, error = function(e) {
    errors[[label]] <<- conditionMessage(e)
    FALSE
  })
  res
}

for (backend in c("tbb", "tinythread")) {
  Sys.setenv(RCPP_PARALLEL_BACKEND = backend, RCPP_PARALLEL_NUM_THREADS = "2")
  for (name in routines) {
    fn <- get0(name, envir = ns, inherits = FALSE)
    if (is.null(fn)) next
    for (q in names(queries)) for (d in names(clouds)) {
      label <- paste(backend, name, q, d)
      if (outcome(label, do.call(fn, arguments_for(fn, queries[[q]], clouds[[d]])))) {
        ran[[name]] <- ran[[name]] + 1L
      }
    }
  }
  depth_functions <- list(
    mahalanobis = function(x, data) depth_mahalanobis(x, data),
    spatial = function(x, data) depth_spatial(x, data),
    tukey = function(x, data) depth_tukey(x, data, seed = 1),
    projection = function(x, data) depth_projection(x, data, seed = 1),
    simplicial = function(x, data) depth_simplicial(x, data, seed = 1)
  )
  for (f in names(depth_functions)) for (q in names(queries)) for (d in names(clouds)) {
    outcome(paste(backend, "depth", f, q, d), depth_functions[[f]](queries[[q]], clouds[[d]]))
  }
  outcome(paste(backend, "outlyingness"), outlyingness(c(0.5, 1, NA)))
}

cat(sprintf("valgrind script: %d native calls returned, %d calls gave an R error\n",
            sum(ran), length(errors)))
never <- names(ran)[ran == 0L]
if (length(never) > 0L) {
  cat("These routines never ran to completion, so valgrind did not check them:",
      paste(never, collapse = ", "), "\n")
  shown <- errors[grepl(paste(never, collapse = "|"), names(errors))]
  print(utils::head(shown, 5))
  quit(status = 1)
}
