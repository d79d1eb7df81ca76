// Tukey (halfspace) depth: the smallest share of observations on one side of
// the query point along random directions, refined batch by batch.
#include <algorithm>
#include <array>
#include <cstdint>

#include "tukey_kernel.h"
#include "varnex_parallel.h"

namespace varnex {

struct TukeyWorker : public RcppParallel::Worker {
  const Eigen::MatrixXd& data;
  const Eigen::VectorXd& x;
  const int batch_size;
  const std::uint32_t seed;
  // Chunk streams, prepared here on the calling thread before the loop.
  const ChunkStreams streams{seed, batch_size};
  ChunkRecords<double> results;  // the chunk's smallest direction value
  ChunkErrors errors;
  // The running minimum before this batch: a direction that cannot go below
  // it cannot change what the batch does, so its counting may stop early.
  const double running;
  // The angular order of the observations around x (two columns), if built.
  const PlanarOrder* planar;

  TukeyWorker(const Eigen::MatrixXd& data_, const Eigen::VectorXd& x_, int batch_size_,
              std::uint32_t seed_, double running_ = 1.0,
              const PlanarOrder* planar_ = nullptr)
      : data(data_),
        x(x_),
        batch_size(batch_size_),
        seed(seed_),
        running(running_),
        planar(planar_) {}

  void operator()(std::size_t begin, std::size_t end) override {
    errors.guard(begin, [&] {
      Mt19937 stream = streams.stream(begin);
      const std::size_t n = static_cast<std::size_t>(data.rows());
      std::vector<double> u(static_cast<std::size_t>(data.cols()));
      double v = 1.0;
      ChunkCancel cancel;
      for (std::size_t t = begin; t < end; ++t) {
        if (cancel.stop()) return;
        random_unit_vector_into(u.data(), static_cast<int>(u.size()), stream);
        // Values at or above min(running, v) change neither v's use nor the
        // batch's: the caller keeps min(running, batch minimum).
        const double floor = running < v ? running : v;
        if (!(floor > 0.0)) continue;
        const double h = dot_in_order(u.data(), x);
        TukeyCounts c;
        if (planar != nullptr) {
          c = count_planar(*planar, data, u.data(), h);
        } else if (!count_pruned(data, u.data(), h, floor, c)) {
          continue;
        }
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
  // The adaptive loop keeps min(running, batch minimum); this mirror of it
  // lets each batch's worker know the value to beat.
  double running = 1.0;
  // The angular order costs about as much as a few hundred directions
  // counted directly; it is built once that many have been drawn.
  PlanarOrder planar;
  bool planar_tried = false;
  std::int64_t drawn = 0;
  auto batch = [&](std::uint32_t batch_seed) {
    if (!planar_tried && data.cols() == 2 && drawn >= 256) {
      planar = planar_order(data, x);
      planar_tried = true;
    }
    TukeyWorker worker(data, x, batch_size, batch_seed, running,
                       planar.usable ? &planar : nullptr);
    run_worker(worker, static_cast<std::size_t>(batch_size));
    drawn += batch_size;
    double m = 1.0;  // the batch minimum
    const std::uint64_t covered =
        worker.results.reduce([&](double v, std::size_t) { m = v < m ? v : m; });
    check_covered(covered, static_cast<std::size_t>(batch_size));
    if (m < running) running = m;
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
