// RcppParallel's loops and back ends, without its R vector and matrix views.
#ifndef VARNEX_RCPP_PARALLEL_H
#define VARNEX_RCPP_PARALLEL_H

// RcppParallel's RMatrix derives from std::iterator, deprecated since C++17,
// which makes every translation unit warn. We never use RMatrix, so its
// header is kept out by defining its include guard.
#ifndef __RCPP_PARALLEL_RMATRIX__
#define __RCPP_PARALLEL_RMATRIX__
#endif
#include <RcppParallel.h>

#endif  // VARNEX_RCPP_PARALLEL_H
