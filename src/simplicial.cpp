// Simplicial depth: the probability that the query point lies in the closed
// simplex spanned by d + 1 distinct random observations, estimated batch by
// batch until its relative standard error is small enough.
#include <algorithm>
#include <memory>

#include "varnex_parallel.h"

namespace varnex {

// Tests points against simplices of dimension d. The decomposition and the
// working vectors are allocated once and reused for every simplex, so a test
// allocates nothing.
class SimplexTester {
 public:
  explicit SimplexTester(int d) : d_(d), T_(d, d), r_(d), c_(d), lambda_(d), qr_(d, d) {}

  // True when the first d elements of x lie in the closed simplex whose
  // vertices are rows 0..d of S.
  bool contains(const Eigen::MatrixXd& S, const Eigen::VectorXd& x) {
    for (int k = 1; k <= d_; ++k)
      for (int j = 0; j < d_; ++j) T_(j, k - 1) = S(k, j) - S(0, j);
    for (int j = 0; j < d_; ++j) r_[j] = x[j] - S(0, j);
    return solve_and_test();
  }

  // The same test for the simplex whose vertices are rows idx[0..d] of data,
  // read in place: the differences are those contains() forms from a copy.
  bool contains_rows(const Eigen::MatrixXd& data, const int* idx,
                     const Eigen::VectorXd& x) {
    for (int j = 0; j < d_; ++j) {
      const double v0 = data(idx[0], j);
      for (int k = 1; k <= d_; ++k) T_(j, k - 1) = data(idx[k], j) - v0;
      r_[j] = x[j] - v0;
    }
    return solve_and_test();
  }

 private:
  // Barycentric weights of vertices 1..d from T lambda = r. A numerically
  // rank-deficient simplex holds nothing. The weights are compared with 0
  // and their sum with 1 without tolerance, in index order.
  bool solve_and_test() {
    if (d_ == 0) return true;  // the empty system: rank 0, weight sum 0
    qr_.compute(T_);
    if (qr_.rank() < d_) return false;
    solve_full_rank();
    double sum = 0.0;
    for (int k = 0; k < d_; ++k) {
      if (lambda_[k] < 0) return false;
      sum += lambda_[k];
    }
    return sum <= 1.0;
  }

  // lambda_ = qr_.solve(r_), step for step as Eigen's own solve does it, but
  // into preallocated storage: qr_.solve copies the right-hand side into a
  // fresh vector on every call. Full rank means every pivot is nonzero.
  void solve_full_rank() {
    c_ = r_;
    c_.applyOnTheLeft(Eigen::householderSequence(qr_.matrixQR(), qr_.hCoeffs())
                          .setLength(qr_.nonzeroPivots())
                          .transpose());
    qr_.matrixQR()
        .topLeftCorner(d_, d_)
        .template triangularView<Eigen::Upper>()
        .solveInPlace(c_.topRows(d_));
    const auto& cols = qr_.colsPermutation().indices();
    for (int i = 0; i < d_; ++i) lambda_[cols[i]] = c_[i];
  }

  int d_;
  Eigen::MatrixXd T_;
  Eigen::VectorXd r_;
  Eigen::VectorXd c_;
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

// The permutation array of a chunk's partial Fisher-Yates shuffle: entry i
// is swapped with a random entry j >= i for i = 0..d, and the arrangement
// carries over from one simplex of the chunk to the next. A chunk that draws
// few simplices touches few entries beyond d, so it keeps entries 0..d in a
// small array and the other entries that left the identity in a short list,
// instead of writing all n entries; long chunks use the plain array.
class PartialShuffle {
 public:
  explicit PartialShuffle(int d) : head_(static_cast<std::size_t>(d) + 1) {}

  // Back to the identity for a chunk of `simplices` draws from n rows.
  void reset(int n, std::size_t simplices) {
    n_ = n;
    const std::size_t touched = simplices * head_.size();  // entries beyond d, at most
    sparse_ =
        touched <= kListMax || (touched < (std::size_t{1} << 31) &&
                                touched * touched <= 2 * static_cast<std::size_t>(n));
    if (sparse_) {
      for (std::size_t i = 0; i < head_.size(); ++i) head_[i] = static_cast<int>(i);
      moved_.clear();
    } else {
      full_.resize(static_cast<std::size_t>(n));
      for (int k = 0; k < n; ++k) full_[k] = k;
    }
  }

  // Steps i = 0..d for one simplex; chosen[i] is entry i afterwards.
  void draw(Mt19937& stream, int* chosen) {
    const int last = static_cast<int>(head_.size()) - 1;
    if (!sparse_) {
      for (int i = 0; i <= last; ++i) {
        const int j = draw_index(stream, i, n_);
        std::swap(full_[i], full_[j]);
        chosen[i] = full_[i];
      }
      return;
    }
    for (int i = 0; i <= last; ++i) {
      const int j = draw_index(stream, i, n_);
      if (j <= last) {
        std::swap(head_[i], head_[j]);
      } else {
        auto it =
            std::find_if(moved_.begin(), moved_.end(),
                         [j](const std::pair<int, int>& e) { return e.first == j; });
        if (it == moved_.end()) {
          moved_.emplace_back(j, head_[i]);
          head_[i] = j;
        } else {
          std::swap(head_[i], it->second);
        }
      }
      chosen[i] = head_[i];
    }
  }

 private:
  static constexpr std::size_t kListMax = 64;

  int n_ = 0;
  bool sparse_ = true;
  std::vector<int> head_;
  std::vector<std::pair<int, int>> moved_;  // (position > d, entry)
  std::vector<int> full_;
};

// Working storage of one call of the worker body.
struct ChunkScratch {
  explicit ChunkScratch(int d)
      : tester(d), shuffle(d), chosen(static_cast<std::size_t>(d) + 1) {}
  SimplexTester tester;
  PartialShuffle shuffle;
  std::vector<int> chosen;
};

// Chunk scratch kept for a whole call of the many-point function. With the
// default back end a batch of up to 64 simplices runs as single-simplex
// chunks, so storage built per chunk would cost a dozen allocations per
// simplex. Chunks of one parallel loop begin at distinct indices, so slot
// `begin` is used by one thread at a time; loops run one after the other.
// Slots are built on first use; large dimensions, whose QR dominates, and
// chunks beginning beyond the slots build their own storage.
class ScratchPool {
 public:
  ScratchPool(int d, int batch_size)
      : d_(d),
        slots_(d <= kMaxDim ? static_cast<std::size_t>(std::min(batch_size, kMaxSlots))
                            : 0) {}

  ChunkScratch* slot(std::size_t begin) {
    if (begin >= slots_.size()) return nullptr;
    auto& s = slots_[begin];
    if (!s) s = std::make_unique<ChunkScratch>(d_);
    return s.get();
  }

 private:
  static constexpr int kMaxDim = 32;
  static constexpr int kMaxSlots = 256;

  int d_;
  std::vector<std::unique_ptr<ChunkScratch>> slots_;
};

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
  ScratchPool& pool;

  SimplicialWorker(const Eigen::MatrixXd& data_, const Eigen::VectorXd& x_,
                   int batch_size_, std::uint32_t seed_, ScratchPool& pool_)
      : data(data_),
        x(x_),
        n(static_cast<int>(data_.rows())),
        d(static_cast<int>(data_.cols())),
        batch_size(batch_size_),
        seed(seed_),
        hits(static_cast<std::size_t>(batch_size_), 0),
        trials(static_cast<std::size_t>(batch_size_), 0),
        errors(static_cast<std::size_t>(batch_size_)),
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
      Mt19937 stream(seed + static_cast<std::uint32_t>(begin));
      scratch->shuffle.reset(n, end - begin);
      int* chosen = scratch->chosen.data();
      int c = 0;
      for (std::size_t t = begin; t < end; ++t) {
        scratch->shuffle.draw(stream, chosen);
        if (scratch->tester.contains_rows(data, chosen, x)) ++c;
      }
      hits[begin] = c;
      trials[begin] = static_cast<int>(end - begin);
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
  for (;;) {
    SimplicialWorker worker(data, x, batch_size, batch_seed, pool);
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

double simplicial_depth_single_adaptive(const Eigen::MatrixXd& data,
                                        const Eigen::VectorXd& x, int batch_size,
                                        int min_batches, int max_batches, double tol,
                                        std::uint32_t seed) {
  ScratchPool pool(static_cast<int>(data.cols()), batch_size);
  return simplicial_depth_single_adaptive(data, x, batch_size, min_batches, max_batches,
                                          tol, seed, pool);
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
