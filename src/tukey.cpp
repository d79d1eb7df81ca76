// Tukey (halfspace) depth: the smallest share of observations on one side of
// the query point along random directions, refined batch by batch.
#include <algorithm>
#include <array>
#include <cstdint>

#include "varnex_parallel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnex {

// Value of one direction from r, the number of projections at most h:
// min(r / n, 1 - (r - 1) / n), the upper side limited to [0, 1].
inline double tukey_direction_value(std::size_t r, std::size_t n) {
  const double rd = static_cast<double>(r);
  const double nd = static_cast<double>(n);
  const double lower = rd / nd;
  double upper = 1.0 - (rd - 1.0) / nd;
  if (upper > 1.0) upper = 1.0;
  if (!(upper > 0.0)) upper = 0.0;
  return upper < lower ? upper : lower;
}

// Number of the len values of p that are at most h (a NaN value is not).
// Compilers tend to branch on each comparison, which mispredicts on data in
// no order; the SSE2 form compares two values at a time without branches.
inline std::size_t count_le(const double* p, Eigen::Index len, double h) {
  std::size_t r = 0;
  Eigen::Index k = 0;
#if defined(__SSE2__)
  const __m128d hv = _mm_set1_pd(h);
  __m128i acc0 = _mm_setzero_si128();
  __m128i acc1 = _mm_setzero_si128();
  for (; k + 4 <= len; k += 4) {
    // A true comparison is all ones, -1 as a 64-bit integer.
    acc0 = _mm_sub_epi64(acc0, _mm_castpd_si128(_mm_cmple_pd(_mm_loadu_pd(p + k), hv)));
    acc1 =
        _mm_sub_epi64(acc1, _mm_castpd_si128(_mm_cmple_pd(_mm_loadu_pd(p + k + 2), hv)));
  }
  std::array<std::int64_t, 2> lanes;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes.data()), _mm_add_epi64(acc0, acc1));
  r = static_cast<std::size_t>(lanes[0] + lanes[1]);
#endif
  for (; k < len; ++k) r += (p[k] <= h) ? 1u : 0u;
  return r;
}

// Number of observations whose projection on u is at most h: the position of
// the first element above h in the ascending order of the projections that
// puts NaN last (so a NaN h has every projection at or below it, and a NaN
// projection is above every number h). A count gives the same number as a
// sort and a search, in linear time; projecting block by block keeps the
// projections in a small buffer that stays in the first-level cache.
inline std::size_t count_at_most(const Eigen::MatrixXd& data, const double* u, double h) {
  const Eigen::Index n = data.rows();
  if (std::isnan(h)) return static_cast<std::size_t>(n);
  constexpr Eigen::Index kBlock = 256;
  std::array<double, kBlock> p;
  std::size_t r = 0;
  for (Eigen::Index b = 0; b < n; b += kBlock) {
    const Eigen::Index e = std::min(n, b + kBlock);
    project_row_block(data.data(), n, data.cols(), u, b, e, p.data());
    r += count_le(p.data(), e - b, h);
  }
  return r;
}

struct TukeyWorker : public RcppParallel::Worker {
  const Eigen::MatrixXd& data;
  const Eigen::VectorXd& x;
  const int batch_size;
  const std::uint32_t seed;
  ChunkRecords<double> results;  // the chunk's smallest direction value
  ChunkErrors errors;

  TukeyWorker(const Eigen::MatrixXd& data_, const Eigen::VectorXd& x_, int batch_size_,
              std::uint32_t seed_)
      : data(data_), x(x_), batch_size(batch_size_), seed(seed_) {}

  void operator()(std::size_t begin, std::size_t end) override {
    errors.guard(begin, [&] {
      Mt19937 stream(seed + static_cast<std::uint32_t>(begin));
      const std::size_t n = static_cast<std::size_t>(data.rows());
      std::vector<double> u(static_cast<std::size_t>(data.cols()));
      double v = 1.0;
      for (std::size_t t = begin; t < end; ++t) {
        random_unit_vector_into(u.data(), static_cast<int>(u.size()), stream);
        const double h = dot_in_order(u.data(), x);
        const double value = tukey_direction_value(count_at_most(data, u.data(), h), n);
        if (value < v) v = value;
      }
      results.put(begin, end, v);
    });
  }
};

double tukey_depth_single_adaptive(const Eigen::MatrixXd& data, const Eigen::VectorXd& x,
                                   int batch_size, int min_batches, int patience,
                                   double tol, std::uint32_t seed) {
  auto batch = [&](std::uint32_t batch_seed) {
    TukeyWorker worker(data, x, batch_size, batch_seed);
    run_worker(worker, static_cast<std::size_t>(batch_size));
    double m = 1.0;  // the batch minimum
    const std::uint64_t covered =
        worker.results.reduce([&](double v, std::size_t) { m = v < m ? v : m; });
    check_covered(covered, static_cast<std::size_t>(batch_size));
    return m;
  };
  return run_extreme_batches(1.0, batch_size, min_batches, patience, tol, seed, batch,
                             [](double a, double b) { return a < b; });
}

}  // namespace varnex

// [[Rcpp::export]]
Rcpp::NumericVector tukey_depth_cpp(Rcpp::NumericMatrix x, Rcpp::NumericMatrix data,
                                    double tol, int batch_size, int min_batches,
                                    int patience, int seed) {
  using namespace varnex;
  const ConstMap xm = as_map(x);
  const ConstMap dm = as_map(data);
  check_same_columns(xm, dm);
  if (dm.rows() <= dm.cols())
    Rcpp::stop("data must have more rows than columns (n > d).");
  check_tol(tol);
  check_batch_size(batch_size);
  check_patience(patience);
  check_has_columns(dm);
  const Eigen::MatrixXd X = dense_copy(dm);
  return for_each_row(xm, [&](const Eigen::VectorXd& point, std::size_t i) {
    return tukey_depth_single_adaptive(X, point, batch_size, min_batches, patience, tol,
                                       point_seed(seed, i));
  });
}
