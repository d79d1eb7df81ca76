#' @keywords internal
"_PACKAGE"

## usethis namespace: start
#' @useDynLib varnex, .registration = TRUE
#' @importFrom Rcpp evalCpp
#' @importFrom RcppParallel RcppParallelLibs
## usethis namespace: end
NULL
