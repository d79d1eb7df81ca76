// Shared machinery of the depth routines: the worker contract for parallel
// loops, the seeding chain of the Monte Carlo depths, the random streams and
// random unit directions, and the argument checks the depths have in common.
//
// Everything below the boundary helpers works on plain C++/Eigen types so
// that worker threads never touch R.
#ifndef VARNEX_PARALLEL_H
#define VARNEX_PARALLEL_H

#include <RcppEigen.h>

// RcppParallel's RMatrix derives from std::iterator, deprecated since C++17,
// which makes every translation unit warn. We never use RMatrix, so its
// header is kept out by defining its include guard.
#ifndef __RCPP_PARALLEL_RMATRIX__
#define __RCPP_PARALLEL_RMATRIX__
#endif
#include <RcppParallel.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "varnex_random.h"

namespace varnex {

// ---------------------------------------------------------------------------
// Constants

// Absolute "numerically zero" threshold, always compared strictly.
constexpr double kZero = 1e-10;

// Upper limit of batches for the direction-based depths.
constexpr int kMaxDirectionBatches = 500;

// ---------------------------------------------------------------------------
// Seeding chain (all modulo 2^32, in unsigned arithmetic: signed overflow is
// undefined behaviour).

// Seed of query point i: seed + 10000 * i.
inline std::uint32_t point_seed(int seed, std::size_t i) {
  return static_cast<std::uint32_t>(seed) +
         static_cast<std::uint32_t>(10000u * static_cast<std::uint32_t>(i));
}

// Uniform double in [0, 1) from two consecutive 32-bit outputs.
template <class Engine>
inline double uniform01(Engine& stream) {
  const double a = static_cast<double>(stream());
  const double b = static_cast<double>(stream());
  // a + b * 2^32 rounded once to double, then scaled by 2^-64 (exact).
  double u = (a + b * 0x1p32) * 0x1p-64;
  if (u == 1.0) u = 0x1.fffffffffffffp-1;  // largest double below 1
  return u;
}

// Random unit direction of dimension d >= 1, written into v[0..d-1].
// Normals come from Marsaglia's polar method; the spare value of a pair is
// cached only for this call.
template <class Engine>
inline void random_unit_vector_into(double* v, int d, Engine& stream) {
  bool has_spare = false;
  double spare = 0.0;
  for (int i = 0; i < d; ++i) {
    if (has_spare) {
      v[i] = spare;
      has_spare = false;
      continue;
    }
    double p, q, s;
    do {
      const double u1 = uniform01(stream);
      const double u2 = uniform01(stream);
      p = 2.0 * u1 - 1.0;
      q = 2.0 * u2 - 1.0;
      s = p * p + q * q;
    } while (!(s <= 1.0 && s != 0.0));
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    spare = p * f;
    has_spare = true;
    v[i] = q * f;
  }
  double ss = 0.0;
  for (int i = 0; i < d; ++i) ss += v[i] * v[i];
  const double norm = std::sqrt(ss);
  if (norm < kZero) {
    v[0] = 1.0;
    return;
  }
  for (int i = 0; i < d; ++i) v[i] = v[i] / norm;
}

template <class Engine>
inline Eigen::VectorXd random_unit_vector(int d, Engine& stream) {
  Eigen::VectorXd v(d);
  if (d > 0) random_unit_vector_into(v.data(), d, stream);
  return v;
}

// ---------------------------------------------------------------------------
// Projections shared by the direction-based depths.

// Projections of the rows [b, e) of an n x d column-major matrix (first
// column at col0) on u, into out[0 .. e - b): out[k] = sum_j data(k, j) u[j],
// summed in column order like the matrix-vector product data * u. Eigen's
// array expressions evaluate this with SIMD packets whatever the compiler's
// auto-vectorisation, one multiplication and one addition per term as in the
// scalar loop; columns are taken two at a time to halve the passes over out.
inline void project_row_block(const double* col0, Eigen::Index n, Eigen::Index d,
                              const double* u, Eigen::Index b, Eigen::Index e,
                              double* out) {
  using Column = Eigen::Map<const Eigen::ArrayXd>;
  const Eigen::Index len = e - b;
  const double* c = col0 + b;
  Eigen::Map<Eigen::ArrayXd> o(out, len);
  Eigen::Index j;
  if (d >= 2) {
    o = Column(c, len) * u[0] + Column(c + n, len) * u[1];
    j = 2;
  } else {
    o = Column(c, len) * u[0];
    j = 1;
  }
  for (; j + 1 < d; j += 2)
    o = (o + Column(c + j * n, len) * u[j]) + Column(c + (j + 1) * n, len) * u[j + 1];
  if (j < d) o += Column(c + j * n, len) * u[j];
}

// out[k] = sum_j data(k, j) * u[j] for every row k (d >= 1).
inline void project_rows(const Eigen::MatrixXd& data, const double* u, double* out) {
  project_row_block(data.data(), data.rows(), data.cols(), u, 0, data.rows(), out);
}

// u . x, summed in element order.
inline double dot_in_order(const double* u, const Eigen::VectorXd& x) {
  double h = 0.0;
  for (Eigen::Index j = 0; j < x.size(); ++j) h += x[j] * u[j];
  return h;
}

// Order used wherever projections are ranked: NaN after every number, all
// NaNs tied. It is a strict weak ordering, so selection and counting with it
// are defined even when the data hold NaN.
inline bool nan_last_less(double a, double b) {
  return std::isnan(b) ? !std::isnan(a) : a < b;
}

// ---------------------------------------------------------------------------
// Worker contract.
//
// A worker derives from RcppParallel::Worker, is run by parallel_for over
// [0, k) at the default grain size and thread count, and writes only slots
// of its own chunk. Nothing inside a worker may touch R. An exception raised
// inside a chunk is caught there and parked in the chunk's own slot; the
// caller rethrows it on the R thread after the loop has returned.
class ChunkErrors {
 public:
  explicit ChunkErrors(std::size_t k) : errors_(k) {}

  template <class Body>
  void guard(std::size_t begin, Body&& body) noexcept {
    try {
      body();
    } catch (...) {
      errors_[begin] = std::current_exception();
    }
  }

  // On the calling thread, after the loop: rethrow the first failure.
  void rethrow_first() const {
    for (const auto& e : errors_)
      if (e) std::rethrow_exception(e);
  }

 private:
  std::vector<std::exception_ptr> errors_;
};

// The parallel loop: RcppParallel's parallelFor at its default grain size
// and thread count, with one difference. parallelFor builds a new TBB task
// arena for every loop; with the oneTBB of current Linux distributions that
// costs tens of microseconds at first and grows with every loop the process
// has run (several hundred microseconds after ten thousand loops), far more
// than a batch of work. This loop resolves grain size, thread count and back
// end from the same environment variables at every call, exactly as
// parallelFor does, and runs the same tbb::parallel_for over the same
// blocked range, but in an arena kept for the life of the process (one per
// thread count). The division into chunks is TBB's, as before; the
// tinythread back end is RcppParallel's own loop.
inline void parallel_for(std::size_t begin, std::size_t end,
                         RcppParallel::Worker& worker) {
  const std::size_t grain =
      RcppParallel::resolveValue("RCPP_PARALLEL_GRAIN_SIZE", std::size_t{1}, 1u);
  const int threads = RcppParallel::resolveValue("RCPP_PARALLEL_NUM_THREADS", -1, -1);
#if RCPP_PARALLEL_USE_TBB
  if (RcppParallel::internal::backend() == RcppParallel::internal::BACKEND_TBB) {
    // Only the R thread runs loops, so the cache needs no lock.
    static std::map<int, std::unique_ptr<tbb::task_arena>> arenas;
    std::unique_ptr<tbb::task_arena>& arena = arenas[threads];
    if (!arena) arena = std::make_unique<tbb::task_arena>(threads);
    arena->execute([&] {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(begin, end, grain),
                        [&](const tbb::blocked_range<std::size_t>& r) {
                          worker(r.begin(), r.end());
                        });
    });
    return;
  }
#endif
  RcppParallel::ttParallelFor(begin, end, worker, grain);
}

// Runs worker over [0, k), then surfaces any failure of a chunk on the
// calling thread.
template <class W>
inline void run_worker(W& worker, std::size_t k) {
  parallel_for(0, k, worker);
  worker.errors.rethrow_first();
}

// Adaptive loop of the direction-based depths. One batch is evaluated by
// `batch(seed)`, which returns the batch's extreme; `better(a, b)` is true when
// a improves on b (smaller for a running minimum, larger for a maximum).
// Returns the final running value.
template <class BatchFn, class Better>
inline double run_extreme_batches(double start, int batch_size, int min_batches,
                                  int patience, double tol, std::uint32_t seed,
                                  BatchFn&& batch, Better&& better) {
  double running = start;
  int stable = 0;
  int done = 0;
  std::uint32_t batch_seed = seed;
  for (;;) {
    const double b = batch(batch_seed);
    ++done;
    const double next = better(b, running) ? b : running;
    if (done >= min_batches) {
      double change = std::fabs(running - next);
      if (running > kZero) change = change / running;
      stable = (change < tol) ? stable + 1 : 0;
      if (stable >= patience || done >= kMaxDirectionBatches) return next;
    }
    running = next;
    batch_seed += static_cast<std::uint32_t>(batch_size);
  }
}

// ---------------------------------------------------------------------------
// Boundary helpers (R thread only).

using ConstMap = Eigen::Map<const Eigen::MatrixXd>;

// View of an R numeric matrix as a column-major Eigen matrix, without a copy.
inline ConstMap as_map(const Rcpp::NumericMatrix& m) {
  return ConstMap(m.begin(), m.nrow(), m.ncol());
}

// Dense copy of the data cloud. Eigen counts elements in 64 bits, so n * d
// may exceed 2^31.
inline Eigen::MatrixXd dense_copy(const ConstMap& m) { return Eigen::MatrixXd(m); }

inline Eigen::VectorXd row_copy(const ConstMap& m, Eigen::Index i) {
  return m.row(i).transpose();
}

inline void check_same_columns(const ConstMap& x, const ConstMap& data) {
  if (x.cols() != data.cols())
    Rcpp::stop("x and data must have the same number of columns.");
}

inline void check_tol(double tol) {
  if (!(tol > 0.0 && tol < 1.0)) Rcpp::stop("tol must be in (0, 1).");
}

inline void check_batch_size(int batch_size) {
  if (batch_size < 1) Rcpp::stop("batch_size must be >= 1.");
}

inline void check_patience(int patience) {
  if (patience < 1) Rcpp::stop("patience must be >= 1.");
}

// Random directions need at least one coordinate.
inline void check_has_columns(const ConstMap& data) {
  if (data.cols() < 1) Rcpp::stop("x and data must have at least one column.");
}

// Evaluates `one(point, seed_of_point)` for every row of x, in order.
template <class OnePoint>
inline Rcpp::NumericVector for_each_row(const ConstMap& x, OnePoint&& one) {
  Rcpp::NumericVector out(x.rows());
  for (Eigen::Index i = 0; i < x.rows(); ++i) {
    const Eigen::VectorXd point = row_copy(x, i);
    out[i] = one(point, static_cast<std::size_t>(i));
  }
  return out;
}

}  // namespace varnex

#endif  // VARNEX_PARALLEL_H
