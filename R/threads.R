# The one place that decides how many threads the native parallel loops use.
# RcppParallel reads RCPP_PARALLEL_NUM_THREADS at every loop, so the count is
# applied by setting that variable around the native calls and restoring it
# afterwards; the package never leaves thread state behind.

# Largest value of the option varnex.threads. Thread counts beyond any
# machine's cores only make the back end build huge arenas (and crash).
max_threads_option <- 1024

# Thread count for calls in this session: the option varnex.threads, or NULL
# to leave RcppParallel's own setting (all cores, or whatever the user chose
# with RcppParallel::setThreadOptions()) in force.
session_threads <- function() {
  check_threads_option(getOption("varnex.threads"))
}

check_threads_option <- function(threads) {
  if (is.null(threads)) {
    return(NULL)
  }
  if (!is_scalar(threads, is.numeric) ||
      threads != trunc(threads) || threads < 1 || threads > max_threads_option) {
    abort_varnex(sprintf(paste0("Option `varnex.threads` must be NULL or ",
                                "a single whole number between 1 and %d."),
                         max_threads_option),
                 "varnex_error_option")
  }
  as.integer(threads)
}

# The thread count a native call runs with, from the requested one (NULL:
# RcppParallel's own setting): never more than the cores the back end
# reports (more only makes it complain and oversubscribe) nor than the cores
# this process may use (parallelly::availableCores(): mc.cores, cgroups,
# Slurm and other schedulers' allocations), and at most two
# under R CMD check when _R_CHECK_LIMIT_CORES_ is set, as CRAN asks. NULL
# when the setting in force can stay.
effective_threads <- function(threads) {
  cores <- backend_cores()
  current <- environment_threads()
  if (is.null(threads)) {
    if (is.null(current)) {
      threads <- if (cores < RcppParallel::defaultNumThreads()) cores else NULL
    } else if (current <= cores) {
      threads <- NULL
    } else {
      threads <- cores
    }
  } else {
    threads <- min(threads, cores)
  }
  if (limit_cores()) {
    threads <- min(if (is.null(threads)) current %||% cores else threads, 2L)
  }
  if (is.null(threads)) NULL else as.integer(threads)
}

backend_cores <- function() {
  cores <- min(RcppParallel::defaultNumThreads(), available_cores())
  if (!is_scalar(cores, is.numeric) || cores < 1) 1L else cores
}

# Environment variables of schedulers and of R CMD check that
# parallelly::availableCores() reads.
allocation_variables <- paste0("^(SLURM|PBS|NSLOTS|LSB_|PJM|NCPUS|MC_CORES|",
                               "_R_CHECK_LIMIT_CORES_|R_PARALLELLY)")

# parallelly::availableCores(), which reads cgroup and /proc files at every
# call (tens of milliseconds on a busy machine): kept while the settings it
# reads from R (mc.cores, its own options, the schedulers' and R CMD check's
# environment variables) stay the same.
available_cores <- local({
  cache <- NULL
  function() {
    env <- Sys.getenv()
    key <- list(getOption("mc.cores"), getOption("parallelly.availableCores.methods"),
                getOption("parallelly.availableCores.system"),
                env[grepl(allocation_variables, names(env))])
    if (is.null(cache) || !identical(cache$key, key)) {
      cache <<- list(key = key, cores = parallelly::availableCores())
    }
    cache$cores
  }
})

# RCPP_PARALLEL_NUM_THREADS as a whole number >= 1, or NULL when unset (or
# not a count, which RcppParallel treats as unset too).
environment_threads <- function() {
  value <- suppressWarnings(as.numeric(Sys.getenv("RCPP_PARALLEL_NUM_THREADS")))
  if (length(value) != 1L || is.na(value) || value < 1) NULL else floor(value)
}

# R CMD check's convention (also that of parallel::detectCores' users): any
# value but "false" asks packages to use at most two cores.
limit_cores <- function() {
  value <- tolower(Sys.getenv("_R_CHECK_LIMIT_CORES_", ""))
  nzchar(value) && value != "false"
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# Evaluates `code` with RCPP_PARALLEL_NUM_THREADS set to the thread count
# that effective_threads() makes of `threads`, and restores the previous
# value, also on error or interrupt.
with_threads <- function(threads, code) {
  threads <- effective_threads(threads)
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
