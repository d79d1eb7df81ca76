# Wrappers of the registered routines, called by their registered names.
#
# The sampled depths (Tukey, projection, simplicial) take a vector as one
# column of doubles, so that tiny one-column cases read as plain numbers; a
# double matrix passes unchanged. Their defaults are small, quick runs; a test
# that needs other settings names them. The Mahalanobis, spatial and
# outlyingness wrappers pass every argument as given, since their tests check
# the conversion at the boundary.

as_double_matrix <- function(v) {
  m <- as.matrix(v)
  storage.mode(m) <- "double"
  m
}

native_tukey <- function(x, data, tol = 0.01, batch_size = 8L, min_batches = 4L,
                         patience = 2L, seed = 1L) {
  .Call("_varnex_tukey_depth_cpp", as_double_matrix(x), as_double_matrix(data), tol,
        batch_size, min_batches, patience, seed)
}

native_projection <- function(x, data, tol = 0.01, batch_size = 8L, min_batches = 4L,
                              patience = 2L, seed = 1L) {
  .Call("_varnex_projection_depth_cpp", as_double_matrix(x), as_double_matrix(data), tol,
        batch_size, min_batches, patience, seed)
}

native_simplicial <- function(x, data, tol = 0.05, batch_size = 16L, min_batches = 1L,
                              max_batches = 20L, seed = 1L) {
  .Call("_varnex_simplicial_depth_cpp", as_double_matrix(x), as_double_matrix(data), tol,
        batch_size, min_batches, max_batches, seed)
}

# The wrapper of a sampled depth by notion name. The sixth argument is
# `patience` for Tukey and projection and `max_batches` for simplicial.
native_sampled <- function(notion) {
  switch(notion,
         tukey = native_tukey,
         projection = native_projection,
         simplicial = native_simplicial,
         stop("no sampled depth named ", notion))
}

native_mahalanobis <- function(x, data, mu = NULL, sigma = NULL) {
  .Call("_varnex_mahalanobis_depth_cpp", x, data, mu, sigma)
}

native_spatial <- function(x, data) .Call("_varnex_spatial_depth_cpp", x, data)

native_outlyingness <- function(depth) .Call("_varnex_depth_outlyingness", depth)

# The condition a native call signals, or its value when it succeeds.
native_error <- function(expr) tryCatch(expr, error = identity)
