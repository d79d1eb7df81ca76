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

// Value of one direction from r, the number of projections at most h, and
// s, the number strictly below h: min(r / n, 1 - min(r - 1, s) / n), the
// upper side limited to [0, 1]. The upper side counts the observations
// strictly above h plus one; when two or more projections tie with h the
// closed upper half-space holds more, n - s, and that count is used. With at
// most one tie s >= r - 1, so the value is 1 - (r - 1) / n as computed
// before ties were counted, to the last bit.
inline double tukey_direction_value(std::size_t r, std::size_t s, std::size_t n) {
  const double rd = static_cast<double>(r);
  const double sd = static_cast<double>(s);
  const double nd = static_cast<double>(n);
  const double lower = rd / nd;
  const double q = (rd - 1.0 < sd) ? rd - 1.0 : sd;
  double upper = 1.0 - q / nd;
  if (upper > 1.0) upper = 1.0;
  if (!(upper > 0.0)) upper = 0.0;
  return upper < lower ? upper : lower;
}

// Counts of one direction: r, the projections at most h, and s, those
// strictly below h.
struct TukeyCounts {
  std::size_t at_most = 0;
  std::size_t below = 0;
};

// Adds to c the numbers of the len values of p that are at most h and below
// h (a NaN value is neither). Compilers tend to branch on each comparison,
// which mispredicts on data in no order; the SSE2 form compares two values at
// a time without branches.
inline void count_le_lt(const double* p, Eigen::Index len, double h, TukeyCounts& c) {
  Eigen::Index k = 0;
#if defined(__SSE2__)
  const __m128d hv = _mm_set1_pd(h);
  __m128i le = _mm_setzero_si128();
  __m128i lt = _mm_setzero_si128();
  for (; k + 2 <= len; k += 2) {
    // A true comparison is all ones, -1 as a 64-bit integer.
    const __m128d v = _mm_loadu_pd(p + k);
    le = _mm_sub_epi64(le, _mm_castpd_si128(_mm_cmple_pd(v, hv)));
    lt = _mm_sub_epi64(lt, _mm_castpd_si128(_mm_cmplt_pd(v, hv)));
  }
  std::array<std::int64_t, 2> a, b;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(a.data()), le);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b.data()), lt);
  c.at_most += static_cast<std::size_t>(a[0] + a[1]);
  c.below += static_cast<std::size_t>(b[0] + b[1]);
#endif
  for (; k < len; ++k) {
    c.at_most += (p[k] <= h) ? 1u : 0u;
    c.below += (p[k] < h) ? 1u : 0u;
  }
}

// Counts of the observations projected on u against h, in the ascending order
// of the projections that puts NaN last, all NaNs tied: a NaN projection is
// above every number h; a NaN h has every projection at or below it and every
// number below it. A count gives the same numbers as a sort and a search, in
// linear time; projecting block by block keeps the projections in a small
// buffer that stays in the first-level cache.
inline TukeyCounts count_direction(const Eigen::MatrixXd& data, const double* u, double h) {
  const Eigen::Index n = data.rows();
  constexpr Eigen::Index kBlock = 256;
  std::array<double, kBlock> p;
  TukeyCounts c;
  const bool nan_h = std::isnan(h);
  for (Eigen::Index b = 0; b < n; b += kBlock) {
    const Eigen::Index e = std::min(n, b + kBlock);
    project_row_block(data.data(), n, data.cols(), u, b, e, p.data());
    if (nan_h) {
      for (Eigen::Index k = 0; k < e - b; ++k) c.below += std::isnan(p[k]) ? 0u : 1u;
    } else {
      count_le_lt(p.data(), e - b, h, c);
    }
  }
  if (nan_h) c.at_most = static_cast<std::size_t>(n);
  return c;
}

struct TukeyWorker : public RcppParallel::Worker {
  const Eigen::MatrixXd& data;
  const Eigen::VectorXd& x;
  const int batch_size;
  const std::uint32_t seed;
  // Chunk streams, prepared here on the calling thread before the loop.
  const ChunkStreams streams{seed, batch_size};
  ChunkRecords<double> results;  // the chunk's smallest direction value
  ChunkErrors errors;

  TukeyWorker(const Eigen::MatrixXd& data_, const Eigen::VectorXd& x_, int batch_size_,
              std::uint32_t seed_)
      : data(data_), x(x_), batch_size(batch_size_), seed(seed_) {}

  void operator()(std::size_t begin, std::size_t end) override {
    errors.guard(begin, [&] {
      Mt19937 stream = streams.stream(begin);
      const std::size_t n = static_cast<std::size_t>(data.rows());
      std::vector<double> u(static_cast<std::size_t>(data.cols()));
      double v = 1.0;
      for (std::size_t t = begin; t < end; ++t) {
        random_unit_vector_into(u.data(), static_cast<int>(u.size()), stream);
        const double h = dot_in_order(u.data(), x);
        const TukeyCounts c = count_direction(data, u.data(), h);
        const double value = tukey_direction_value(c.at_most, c.below, n);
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
