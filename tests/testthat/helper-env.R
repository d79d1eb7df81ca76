# Runs `code` with the given environment variables set, restoring them after.
with_envvars <- function(vars, code) {
  old <- Sys.getenv(names(vars), unset = NA, names = TRUE)
  on.exit({
    for (v in names(old)) {
      if (is.na(old[[v]])) Sys.unsetenv(v) else do.call(Sys.setenv, as.list(old[v]))
    }
  })
  do.call(Sys.setenv, as.list(vars))
  force(code)
}

# Runs `code` with the parallel back end and thread count set, restoring both.
with_parallel_env <- function(backend, threads, code) {
  with_envvars(c(RCPP_PARALLEL_BACKEND = backend,
                 RCPP_PARALLEL_NUM_THREADS = as.character(threads)), code)
}
