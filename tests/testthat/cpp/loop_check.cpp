// Test harness for the coverage check of the parallel loops, compiled by the
// tests with Rcpp::sourceCpp; the tests put the absolute path of the
// package's src directory in place of the marker below. The loop drops the
// chunk that holds a chosen index, as a back end that lost a thread would.
// [[Rcpp::depends(RcppEigen, RcppParallel)]]
// [[Rcpp::plugins(cpp17)]]
#include <cstddef>
#include <limits>
#include <string>

namespace {
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
std::size_t skip_index = kNone;
}  // namespace

#define VARNEX_TEST_SKIP_CHUNK(b, e) ((b) <= skip_index && skip_index < (e))

#include "@VARNEX_SRC@/projection.cpp"
#include "@VARNEX_SRC@/simplicial.cpp"
#include "@VARNEX_SRC@/spatial.cpp"
#include "@VARNEX_SRC@/tukey.cpp"

// The depths with the arguments of the tests' calls of the installed
// routines; `skip` < 0 drops nothing.
// [[Rcpp::export]]
Rcpp::NumericVector depth_skipping(std::string depth, Rcpp::NumericMatrix x,
                                   Rcpp::NumericMatrix data, double skip) {
  struct Reset {
    ~Reset() { skip_index = kNone; }
  } reset;
  skip_index = skip < 0 ? kNone : static_cast<std::size_t>(skip);
  if (depth == "tukey") return tukey_depth_cpp(x, data, 0.1, 16, 3, 2, 1);
  if (depth == "projection") return projection_depth_cpp(x, data, 0.1, 16, 3, 2, 1);
  if (depth == "simplicial") return simplicial_depth_cpp(x, data, 0.1, 16, 3, 5, 1);
  return spatial_depth_cpp(x, data);
}
