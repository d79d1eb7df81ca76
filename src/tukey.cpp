// Tukey (halfspace) depth: the smallest share of observations on one side of
// the query point along random directions, refined batch by batch.
#include "varnex_parallel.h"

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

// Number of projections at most h: the position of the first element above h
// in the ascending order that puts NaN last. Counting gives the same number
// as sorting and searching, in linear time.
inline std::size_t count_at_most(const std::vector<double>& p, double h) {
  if (std::isnan(h)) return p.size();  // everything ranks at or below NaN
  std::size_t r = 0;
  for (const double v : p) r += (v <= h);
  return r;
}

struct TukeyWorker : public RcppParallel::Worker {
  const Eigen::MatrixXd& data;
  const Eigen::VectorXd& x;
  const int batch_size;
  const std::uint32_t seed;
  std::vector<double> results;
  ChunkErrors errors;

  TukeyWorker(const Eigen::MatrixXd& data_, const Eigen::VectorXd& x_, int batch_size_,
              std::uint32_t seed_)
      : data(data_),
        x(x_),
        batch_size(batch_size_),
        seed(seed_),
        results(static_cast<std::size_t>(batch_size_), 1.0),
        errors(static_cast<std::size_t>(batch_size_)) {}

  void operator()(std::size_t begin, std::size_t end) override {
    errors.guard(begin, [&] {
      Mt19937 stream(seed + static_cast<std::uint32_t>(begin));
      const std::size_t n = static_cast<std::size_t>(data.rows());
      std::vector<double> p(n);
      std::vector<double> u(static_cast<std::size_t>(data.cols()));
      double v = 1.0;
      for (std::size_t t = begin; t < end; ++t) {
        random_unit_vector_into(u.data(), static_cast<int>(u.size()), stream);
        project_rows(data, u.data(), p.data());
        const double h = dot_in_order(u.data(), x);
        const double value = tukey_direction_value(count_at_most(p, h), n);
        if (value < v) v = value;
      }
      std::fill(results.begin() + begin, results.begin() + end, v);
    });
  }
};

double tukey_depth_single_adaptive(const Eigen::MatrixXd& data, const Eigen::VectorXd& x,
                                   int batch_size, int min_batches, int patience,
                                   double tol, std::uint32_t seed) {
  auto batch = [&](std::uint32_t batch_seed) {
    TukeyWorker worker(data, x, batch_size, batch_seed);
    run_worker(worker, static_cast<std::size_t>(batch_size));
    return *std::min_element(worker.results.begin(), worker.results.end());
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
  if (dm.rows() <= dm.cols()) Rcpp::stop("data must have more rows than columns (n > d).");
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
