// Simplicial depth: the probability that the query point lies in the closed
// simplex spanned by d + 1 distinct random observations, estimated batch by
// batch until its relative standard error is small enough.
#include "varnex_parallel.h"

namespace varnex {

// Tests points against simplices of dimension d. The decomposition and the
// working vectors are allocated once and reused for every simplex.
class SimplexTester {
 public:
  explicit SimplexTester(int d) : d_(d), T_(d, d), r_(d), lambda_(d), qr_(d, d) {}

  // True when the first d elements of x lie in the closed simplex whose
  // vertices are rows 0..d of S. A numerically rank-deficient simplex holds
  // nothing. Barycentric weights are compared with 0 and their sum with 1
  // without tolerance.
  bool contains(const Eigen::MatrixXd& S, const Eigen::VectorXd& x) {
    const int d = d_;
    if (d == 0) return true;  // the empty system: rank 0, weight sum 0
    for (int k = 1; k <= d; ++k)
      for (int j = 0; j < d; ++j) T_(j, k - 1) = S(k, j) - S(0, j);
    for (int j = 0; j < d; ++j) r_[j] = x[j] - S(0, j);
    qr_.compute(T_);
    if (qr_.rank() < d) return false;
    lambda_ = qr_.solve(r_);
    double sum = 0.0;
    for (int k = 0; k < d; ++k) {
      if (lambda_[k] < 0) return false;
      sum += lambda_[k];
    }
    return sum <= 1.0;
  }

 private:
  int d_;
  Eigen::MatrixXd T_;
  Eigen::VectorXd r_;
  Eigen::VectorXd lambda_;
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr_;
};

bool point_in_simplex(const Eigen::MatrixXd& S, const Eigen::VectorXd& x, int d) {
  SimplexTester tester(d);
  return tester.contains(S, x);
}

// Uniform draw from {i, ..., n - 1}: Lemire's multiply-and-reject mapping of a
// 32-bit output onto w = n - i candidates.
inline int draw_index(Mt19937& stream, int i, int n) {
  const std::uint32_t w = static_cast<std::uint32_t>(n - i);
  std::uint64_t prod = static_cast<std::uint64_t>(stream()) * w;
  std::uint32_t low = static_cast<std::uint32_t>(prod);
  if (low < w) {
    const std::uint32_t threshold = (0u - w) % w;  // (2^32 - w) mod w
    while (low < threshold) {
      prod = static_cast<std::uint64_t>(stream()) * w;
      low = static_cast<std::uint32_t>(prod);
    }
  }
  return i + static_cast<int>(prod >> 32);
}

struct SimplicialWorker : public RcppParallel::Worker {
  const Eigen::MatrixXd& data;
  const Eigen::VectorXd& x;
  const int n;
  const int d;
  const int batch_size;
  const std::uint32_t seed;
  std::vector<int> hits;
  std::vector<int> trials;
  ChunkErrors errors;

  SimplicialWorker(const Eigen::MatrixXd& data_, const Eigen::VectorXd& x_, int batch_size_,
                   std::uint32_t seed_)
      : data(data_),
        x(x_),
        n(static_cast<int>(data_.rows())),
        d(static_cast<int>(data_.cols())),
        batch_size(batch_size_),
        seed(seed_),
        hits(static_cast<std::size_t>(batch_size_), 0),
        trials(static_cast<std::size_t>(batch_size_), 0),
        errors(static_cast<std::size_t>(batch_size_)) {}

  void operator()(std::size_t begin, std::size_t end) override {
    if (begin >= end) return;
    errors.guard(begin, [&] {
      Mt19937 stream(seed + static_cast<std::uint32_t>(begin));
      // The arrangement carries over from one simplex of the chunk to the next.
      std::vector<int> perm(static_cast<std::size_t>(n));
      for (int k = 0; k < n; ++k) perm[k] = k;
      Eigen::MatrixXd S(d + 1, d);
      SimplexTester tester(d);
      int c = 0;
      for (std::size_t t = begin; t < end; ++t) {
        for (int i = 0; i <= d; ++i) {
          const int j = draw_index(stream, i, n);
          std::swap(perm[i], perm[j]);
          S.row(i) = data.row(perm[i]);
        }
        if (tester.contains(S, x)) ++c;
      }
      hits[begin] = c;
      trials[begin] = static_cast<int>(end - begin);
    });
  }
};

double simplicial_depth_single_adaptive(const Eigen::MatrixXd& data,
                                        const Eigen::VectorXd& x, int batch_size,
                                        int min_batches, int max_batches, double tol,
                                        std::uint32_t seed) {
  // Running totals in 64 bits: max_batches * batch_size may pass 2^31.
  std::int64_t H = 0;
  std::int64_t N = 0;
  int k = 0;
  std::uint32_t batch_seed = seed;
  for (;;) {
    SimplicialWorker worker(data, x, batch_size, batch_seed);
    run_worker(worker, static_cast<std::size_t>(batch_size));
    for (int t = 0; t < batch_size; ++t) {
      H += worker.hits[t];
      N += worker.trials[t];
    }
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
  return for_each_row(xm, [&](const Eigen::VectorXd& point, std::size_t i) {
    return simplicial_depth_single_adaptive(X, point, batch_size, min_batches, max_batches,
                                            tol, point_seed(seed, i));
  });
}
