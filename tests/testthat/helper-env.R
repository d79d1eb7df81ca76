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

# Compiles a C++ check file with Rcpp::sourceCpp after putting the absolute
# path of `target` (relative to the test directory, inside the package's
# source tree) in place of `marker`. Returns the environment holding the
# compiled functions (every marker replaced), or NULL when the sources are not at hand (tests of an
# installed package).
compile_against_sources <- function(source_file, marker, target) {
  path <- normalizePath(testthat::test_path(target), mustWork = FALSE)
  if (!file.exists(path) || !file.exists(source_file)) return(NULL)
  code <- paste(readLines(source_file), collapse = "\n")
  code <- gsub(marker, path, code, fixed = TRUE)
  env <- new.env()
  # Eigen's headers warn at length under this compiler; keep the log quiet.
  with_envvars(c(PKG_CXXFLAGS = "-w"), Rcpp::sourceCpp(code = code, env = env, verbose = FALSE))
  env
}
