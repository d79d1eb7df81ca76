// Simplicial depth: the probability that the query point lies in the closed
// simplex spanned by d + 1 distinct random observations, estimated batch by
// batch until its relative standard error is small enough.
#include <algorithm>
#include <memory>

#include "simplex_draws.h"
#include "simplex_test.h"
#include "varnex_parallel.h"

namespace varnex {

// The random simplices of one batch, d + 1 distinct observations each. A
// chunk records how many of its simplices hold x.
struct SimplicialDraws {
  using Record = int;

  const Eigen::MatrixXd& data;
  const Eigen::VectorXd& x;
  ScratchPool& pool;

  class Chunk {
   public:
    Chunk(const SimplicialDraws& draws, std::size_t begin, std::size_t end)
        : draws_(draws), scratch_(draws.pool.slot(begin)) {
      if (scratch_ == nullptr) {
        own_ = std::make_unique<ChunkScratch>(static_cast<int>(draws.data.cols()));
        scratch_ = own_.get();
      }
      scratch_->shuffle.reset(static_cast<int>(draws.data.rows()), end - begin);
      chosen_ = scratch_->chosen.data();
    }

    void draw(Mt19937& stream) {
      scratch_->shuffle.draw(stream, chosen_);
      if (scratch_->tester.contains_rows(draws_.data, chosen_, draws_.x)) ++hits_;
    }

    int record() const { return hits_; }

   private:
    const SimplicialDraws& draws_;
    std::unique_ptr<ChunkScratch> own_;
    ChunkScratch* scratch_;
    int* chosen_ = nullptr;
    int hits_ = 0;
  };

  Chunk chunk(std::size_t begin, std::size_t end) const {
    return Chunk(*this, begin, end);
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
    run_draws(SimplicialDraws{data, x, pool}, batch_seed, batch_size,
              [&](int hits, std::size_t) { H += hits; });
    N += batch_size;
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
  check_draw_inputs(xm, dm, dm.cols() + 1,
                    "data must have at least d+1 rows to form a simplex.", tol,
                    batch_size);
  if (max_batches < min_batches) Rcpp::stop("max_batches must be >= min_batches.");
  const Eigen::MatrixXd X = dense_copy(dm);
  ScratchPool pool(static_cast<int>(X.cols()), batch_size);
  return for_each_row(xm, [&](const Eigen::VectorXd& point, std::size_t i) {
    return simplicial_depth_single_adaptive(X, point, batch_size, min_batches,
                                            max_batches, tol, point_seed(seed, i), pool);
  });
}
