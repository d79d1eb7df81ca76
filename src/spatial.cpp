// Spatial depth: one minus the length of the mean unit vector from the
// observations to the query point. Exact; parallel over the observations.
#include "varnex_parallel.h"

namespace varnex {

// Sums the unit vectors of one chunk of observations into the slot of the
// chunk's first index. Slots are addressed with 64-bit offsets, so n * d may
// exceed 2^31.
struct SpatialWorker : public RcppParallel::Worker {
  const Eigen::MatrixXd& data;
  const Eigen::VectorXd& x;
  const int n;
  const int d;
  std::vector<double> sums;
  std::vector<int> counts;
  ChunkErrors errors;

  SpatialWorker(const Eigen::MatrixXd& data_, const Eigen::VectorXd& x_)
      : data(data_),
        x(x_),
        n(static_cast<int>(data_.rows())),
        d(static_cast<int>(data_.cols())),
        sums(static_cast<std::size_t>(data_.rows()) * static_cast<std::size_t>(data_.cols()),
             0.0),
        counts(static_cast<std::size_t>(data_.rows()), 0),
        errors(static_cast<std::size_t>(data_.rows())) {}

  void operator()(std::size_t begin, std::size_t end) override {
    errors.guard(begin, [&] {
      std::vector<double> r(static_cast<std::size_t>(d), 0.0);
      std::vector<double> diff(static_cast<std::size_t>(d));
      int c = 0;
      for (std::size_t i = begin; i < end; ++i) {
        const Eigen::Index row = static_cast<Eigen::Index>(i);
        double ss = 0.0;
        for (int j = 0; j < d; ++j) {
          diff[j] = x[j] - data(row, j);
          ss += diff[j] * diff[j];
        }
        const double dist = std::sqrt(ss);
        if (dist < kZero) continue;
        for (int j = 0; j < d; ++j) r[j] += diff[j] / dist;
        ++c;
      }
      std::copy(r.begin(), r.end(), sums.begin() + begin * static_cast<std::size_t>(d));
      counts[begin] = c;
    });
  }
};

double spatial_depth_single(const Eigen::MatrixXd& data, const Eigen::VectorXd& x) {
  SpatialWorker worker(data, x);
  run_worker(worker, static_cast<std::size_t>(worker.n));

  const std::size_t d = static_cast<std::size_t>(worker.d);
  std::vector<double> total(d, 0.0);
  long long m = 0;
  for (std::size_t k = 0; k < worker.counts.size(); ++k) {
    if (worker.counts[k] <= 0) continue;
    const double* slot = worker.sums.data() + k * d;
    for (std::size_t j = 0; j < d; ++j) total[j] += slot[j];
    m += worker.counts[k];
  }
  if (m == 0) return 0.0;
  double ss = 0.0;
  for (std::size_t j = 0; j < d; ++j) {
    const double mean = total[j] / static_cast<double>(m);
    ss += mean * mean;
  }
  return 1.0 - std::sqrt(ss);
}

}  // namespace varnex

// [[Rcpp::export]]
Rcpp::NumericVector spatial_depth_cpp(Rcpp::NumericMatrix x, Rcpp::NumericMatrix data) {
  using namespace varnex;
  const ConstMap xm = as_map(x);
  const ConstMap dm = as_map(data);
  check_same_columns(xm, dm);
  if (dm.rows() < 2) Rcpp::stop("data must have at least 2 rows.");
  const Eigen::MatrixXd X = dense_copy(dm);
  return for_each_row(xm, [&](const Eigen::VectorXd& point, std::size_t) {
    return spatial_depth_single(X, point);
  });
}
