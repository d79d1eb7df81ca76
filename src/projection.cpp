// Projection depth: 1 / (1 + the largest outlyingness |u.x - med| / MAD over
// random directions u), refined batch by batch.
#include <algorithm>

#include "projection_kernel.h"
#include "varnex_parallel.h"

namespace varnex {

struct ProjectionWorker : public RcppParallel::Worker {
  const Eigen::MatrixXd& data;
  const Eigen::VectorXd& x;
  const int batch_size;
  const std::uint32_t seed;
  // Chunk streams, prepared here on the calling thread before the loop.
  const ChunkStreams streams{seed, batch_size};
  ChunkRecords<double> results;  // the chunk's largest outlyingness
  ChunkErrors errors;
  // The running maximum before this batch: a direction that cannot exceed
  // it cannot change what the batch does, so its MAD may be left unfound.
  const double running;

  ProjectionWorker(const Eigen::MatrixXd& data_, const Eigen::VectorXd& x_,
                   int batch_size_, std::uint32_t seed_, double running_ = 0.0)
      : data(data_), x(x_), batch_size(batch_size_), seed(seed_), running(running_) {}

  void operator()(std::size_t begin, std::size_t end) override {
    errors.guard(begin, [&] {
      Mt19937 stream = streams.stream(begin);
      const std::size_t n = static_cast<std::size_t>(data.rows());
      std::vector<double> p(n);
      std::vector<double> dev(n);
      std::vector<double> u(static_cast<std::size_t>(data.cols()));
      double m = 0.0;
      ChunkCancel cancel;
      for (std::size_t t = begin; t < end; ++t) {
        if (cancel.stop()) return;
        random_unit_vector_into(u.data(), static_cast<int>(u.size()), stream);
        project_rows(data, u.data(), p.data());
        // The caller keeps max(running, batch maximum), so values up to
        // max(running, m) change nothing.
        const double floor = running > m ? running : m;
        double o = 0.0;
        if (!projection_outlyingness(p, dev, dot_in_order(u.data(), x), floor, o))
          continue;
        if (o > m) m = o;
      }
      results.put(begin, end, m);
    });
  }
};

double projection_depth_single_adaptive(const Eigen::MatrixXd& data,
                                        const Eigen::VectorXd& x, int batch_size,
                                        int min_batches, int patience, double tol,
                                        std::uint32_t seed) {
  // Mirror of the adaptive loop's running maximum, for the workers.
  double running = 0.0;
  auto batch = [&](std::uint32_t batch_seed) {
    ProjectionWorker worker(data, x, batch_size, batch_seed, running);
    run_worker(worker, static_cast<std::size_t>(batch_size));
    double m = 0.0;  // the batch maximum
    const std::uint64_t covered =
        worker.results.reduce([&](double v, std::size_t) { m = v > m ? v : m; });
    check_covered(covered, static_cast<std::size_t>(batch_size));
    if (m > running) running = m;
    return m;
  };
  const double o_max =
      run_extreme_batches(0.0, batch_size, min_batches, patience, tol, seed, batch,
                          [](double a, double b) { return a > b; });
  return 1.0 / (1.0 + o_max);
}

}  // namespace varnex

// [[Rcpp::export]]
Rcpp::NumericVector projection_depth_cpp(Rcpp::NumericMatrix x, Rcpp::NumericMatrix data,
                                         double tol, int batch_size, int min_batches,
                                         int patience, int seed) {
  using namespace varnex;
  const ConstMap xm = as_map(x);
  const ConstMap dm = as_map(data);
  check_same_columns(xm, dm);
  if (dm.rows() < 2) Rcpp::stop("data must have at least 2 rows.");
  check_tol(tol);
  check_batch_size(batch_size);
  check_patience(patience);
  check_has_columns(dm);
  const Eigen::MatrixXd X = dense_copy(dm);
  return for_each_row(xm, [&](const Eigen::VectorXd& point, std::size_t i) {
    return projection_depth_single_adaptive(X, point, batch_size, min_batches, patience,
                                            tol, point_seed(seed, i));
  });
}
