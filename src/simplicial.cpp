// Simplicial depth: the probability that the query point lies in the closed
// simplex spanned by d + 1 distinct random observations, estimated batch by
// batch until its relative standard error is small enough.
#include <algorithm>
#include <memory>

#include "simplex_draws.h"
#include "simplex_test.h"
#include "varnex_parallel.h"

namespace varnex {

struct SimplicialWorker : public RcppParallel::Worker {
  const Eigen::MatrixXd& data;
  const Eigen::VectorXd& x;
  const int n;
  const int d;
  const int batch_size;
  const std::uint32_t seed;
  // Chunk streams, prepared here on the calling thread before the loop.
  const ChunkStreams streams{seed, batch_size};
  ChunkRecords<int> hits;  // per chunk; its length is the number of trials
  ChunkErrors errors;
  ScratchPool& pool;

  SimplicialWorker(const Eigen::MatrixXd& data_, const Eigen::VectorXd& x_,
                   int batch_size_, std::uint32_t seed_, ScratchPool& pool_)
      : data(data_),
        x(x_),
        n(static_cast<int>(data_.rows())),
        d(static_cast<int>(data_.cols())),
        batch_size(batch_size_),
        seed(seed_),
        pool(pool_) {}

  void operator()(std::size_t begin, std::size_t end) override {
    if (begin >= end) return;
    errors.guard(begin, [&] {
      std::unique_ptr<ChunkScratch> own;
      ChunkScratch* scratch = pool.slot(begin);
      if (scratch == nullptr) {
        own = std::make_unique<ChunkScratch>(d);
        scratch = own.get();
      }
      Mt19937 stream = streams.stream(begin);
      scratch->shuffle.reset(n, end - begin);
      int* chosen = scratch->chosen.data();
      int c = 0;
      ChunkCancel cancel;
      for (std::size_t t = begin; t < end; ++t) {
        if (cancel.stop()) return;
        scratch->shuffle.draw(stream, chosen);
        if (scratch->tester.contains_rows(data, chosen, x)) ++c;
      }
      hits.put(begin, end, c);
    });
  }
};

// The adaptive loop of one point, on chunk storage from `pool`.
double simplicial_depth_single_adaptive(const Eigen::MatrixXd& data,
                                        const Eigen::VectorXd& x, int batch_size,
                                        int min_batches, int max_batches, double tol,
                                        std::uint32_t seed, ScratchPool& pool) {
  // Running totals in 64 bits: max_batches * batch_size may pass 2^31.
  std::int64_t H = 0;
  std::int64_t N = 0;
  int k = 0;
  std::uint32_t batch_seed = seed;
  InterruptPoll poll;
  for (;;) {
    SimplicialWorker worker(data, x, batch_size, batch_seed, pool);
    run_worker(worker, static_cast<std::size_t>(batch_size));
    const std::uint64_t trials =
        worker.hits.reduce([&](int hits, std::size_t) { H += hits; });
    check_covered(trials, static_cast<std::size_t>(batch_size));
    N += static_cast<std::int64_t>(trials);
    ++k;
    if (k >= min_batches) {
      if (N == 0) break;
      const double p = static_cast<double>(H) / static_cast<double>(N);
      const double v = ((1.0 - p) * p) / static_cast<double>(N);
      const double rse = std::sqrt(v) / std::max(p, 1e-6);
      if (rse < tol) break;
      if (k >= max_batches) break;
    }
    batch_seed += static_cast<std::uint32_t>(batch_size);
    poll();
  }
  return N == 0 ? 0.0 : static_cast<double>(H) / static_cast<double>(N);
}
}  // namespace varnex

// [[Rcpp::export]]
Rcpp::NumericVector simplicial_depth_cpp(Rcpp::NumericMatrix x, Rcpp::NumericMatrix data,
                                         double tol, int batch_size, int min_batches,
                                         int max_batches, int seed) {
  using namespace varnex;
  const ConstMap xm = as_map(x);
  const ConstMap dm = as_map(data);
  check_same_columns(xm, dm);
  if (dm.rows() < dm.cols() + 1)
    Rcpp::stop("data must have at least d+1 rows to form a simplex.");
  check_tol(tol);
  check_batch_size(batch_size);
  if (max_batches < min_batches) Rcpp::stop("max_batches must be >= min_batches.");
  const Eigen::MatrixXd X = dense_copy(dm);
  ScratchPool pool(static_cast<int>(X.cols()), batch_size);
  return for_each_row(xm, [&](const Eigen::VectorXd& point, std::size_t i) {
    return simplicial_depth_single_adaptive(X, point, batch_size, min_batches,
                                            max_batches, tol, point_seed(seed, i), pool);
  });
}
