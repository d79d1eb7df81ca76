# The one place that decides how many threads the native parallel loops use.
# RcppParallel reads RCPP_PARALLEL_NUM_THREADS at every loop, so the count is
# applied by setting that variable around the native calls and restoring it
# afterwards; the package never leaves thread state behind.

# Thread count for calls in this session: the option varnex.threads, or NULL
# to leave RcppParallel's own setting (all cores, or whatever the user chose
# with RcppParallel::setThreadOptions()) untouched.
session_threads <- function() {
  check_threads_option(getOption("varnex.threads"))
}

# Thread count for each worker of a future plan. The option wins; otherwise
# the cores of this machine are shared out among the plan's workers, so that
# several workers on one machine do not oversubscribe it.
worker_threads <- function(workers) {
  threads <- session_threads()
  if (!is.null(threads)) {
    return(threads)
  }
  cores <- future::availableCores()
  max(1L, as.integer(floor(cores / max(1, workers))))
}

check_threads_option <- function(threads) {
  if (is.null(threads)) {
    return(NULL)
  }
  if (!is.numeric(threads) || length(threads) != 1L || is.na(threads) ||
      threads != trunc(threads) || threads < 1 || threads > .Machine$integer.max) {
    abort_varnex("Option `varnex.threads` must be NULL or a single whole number >= 1.",
                 "varnex_error_option")
  }
  as.integer(threads)
}

# Evaluates `code` with RCPP_PARALLEL_NUM_THREADS set to `threads` (when not
# NULL) and restores the previous value, also on error or interrupt.
with_threads <- function(threads, code) {
  if (is.null(threads)) {
    return(code)
  }
  old <- Sys.getenv("RCPP_PARALLEL_NUM_THREADS", unset = NA)
  on.exit(
    if (is.na(old)) {
      Sys.unsetenv("RCPP_PARALLEL_NUM_THREADS")
    } else {
      Sys.setenv(RCPP_PARALLEL_NUM_THREADS = old)
    },
    add = TRUE
  )
  Sys.setenv(RCPP_PARALLEL_NUM_THREADS = threads)
  code
}
