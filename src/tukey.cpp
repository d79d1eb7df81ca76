// Tukey (halfspace) depth: the smallest share of observations on one side of
// the query point along random directions, refined batch by batch.
#include <algorithm>
#include <array>
#include <cstdint>

#include "tukey_kernel.h"
#include "varnex_parallel.h"

namespace varnex {

// The random directions of one batch. A chunk records the smallest
// direction value it meets.
struct TukeyDraws {
  using Record = double;

  const Eigen::MatrixXd& data;
  const Eigen::VectorXd& x;
  // The running minimum before this batch: a direction that cannot go below
  // it cannot change what the batch does, so its counting may stop early.
  double running = 1.0;
  // The angular order of the observations around x (two columns), if built.
  const PlanarOrder* planar = nullptr;

  class Chunk {
   public:
    explicit Chunk(const TukeyDraws& draws)
        : draws_(draws), u_(static_cast<std::size_t>(draws.data.cols())) {}

    void draw(Mt19937& stream) {
      const Eigen::MatrixXd& data = draws_.data;
      random_unit_vector_into(u_.data(), static_cast<int>(u_.size()), stream);
      // Values at or above min(running, v) change neither v's use nor the
      // batch's: the caller keeps min(running, batch minimum).
      const double floor = draws_.running < v_ ? draws_.running : v_;
      if (!(floor > 0.0)) return;
      const double h = dot_in_order(u_.data(), draws_.x);
      TukeyCounts c;
      if (draws_.planar != nullptr) {
        c = count_planar(*draws_.planar, data, u_.data(), h);
      } else if (!count_pruned(data, u_.data(), h, floor, c)) {
        return;
      }
      const double value = tukey_direction_value(c.at_most, c.below,
                                                 static_cast<std::size_t>(data.rows()));
      if (value < v_) v_ = value;
    }

    double record() const { return v_; }

   private:
    const TukeyDraws& draws_;
    std::vector<double> u_;
    double v_ = 1.0;
  };

  Chunk chunk(std::size_t, std::size_t) const { return Chunk(*this); }
};

double tukey_depth_single_adaptive(const Eigen::MatrixXd& data, const Eigen::VectorXd& x,
                                   int batch_size, int min_batches, int patience,
                                   double tol, std::uint32_t seed) {
  // The angular order costs about as much as a few hundred directions
  // counted directly; it is built once that many have been drawn.
  PlanarOrder planar;
  bool planar_tried = false;
  std::int64_t drawn = 0;
  auto batch = [&](std::uint32_t batch_seed, double running) {
    if (!planar_tried && data.cols() == 2 && drawn >= 256) {
      planar = planar_order(data, x);
      planar_tried = true;
    }
    const TukeyDraws draws{data, x, running, planar.usable ? &planar : nullptr};
    double m = 1.0;  // the batch minimum
    run_draws(draws, batch_seed, batch_size,
              [&](double v, std::size_t) { m = v < m ? v : m; });
    drawn += batch_size;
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
  check_direction_inputs(xm, dm, dm.cols() + 1,
                         "data must have more rows than columns (n > d).", tol,
                         batch_size, patience);
  const Eigen::MatrixXd X = dense_copy(dm);
  return for_each_row(xm, [&](const Eigen::VectorXd& point, std::size_t i) {
    return tukey_depth_single_adaptive(X, point, batch_size, min_batches, patience, tol,
                                       point_seed(seed, i));
  });
}
