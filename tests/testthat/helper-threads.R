# Under R CMD check with the core limit (CRAN's convention), tests that call
# the native routines directly also keep to two threads; the package's
# functions do so on their own.
local({
  limit <- tolower(Sys.getenv("_R_CHECK_LIMIT_CORES_", ""))
  if (nzchar(limit) && limit != "false" &&
      !nzchar(Sys.getenv("RCPP_PARALLEL_NUM_THREADS"))) {
    Sys.setenv(RCPP_PARALLEL_NUM_THREADS = "2")
  }
})
