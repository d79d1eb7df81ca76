// Projection depth: 1 / (1 + the largest outlyingness |u.x - med| / MAD over
// random directions u), refined batch by batch.
#include <algorithm>

#include "projection_kernel.h"
#include "varnex_parallel.h"

namespace varnex {

// The random directions of one batch. A chunk records the largest
// outlyingness it meets.
struct ProjectionDraws {
  using Record = double;

  const Eigen::MatrixXd& data;
  const Eigen::VectorXd& x;
  // The running maximum before this batch: a direction that cannot exceed
  // it cannot change what the batch does, so its MAD may be left unfound.
  double running = 0.0;

  class Chunk {
   public:
    explicit Chunk(const ProjectionDraws& draws)
        : draws_(draws),
          p_(static_cast<std::size_t>(draws.data.rows())),
          dev_(p_.size()),
          u_(static_cast<std::size_t>(draws.data.cols())) {}

    void draw(Mt19937& stream) {
      random_unit_vector_into(u_.data(), static_cast<int>(u_.size()), stream);
      project_rows(draws_.data, u_.data(), p_.data());
      // The caller keeps max(running, batch maximum), so values up to
      // max(running, m) change nothing.
      const double floor = draws_.running > m_ ? draws_.running : m_;
      double o = 0.0;
      if (!projection_outlyingness(p_, dev_, dot_in_order(u_.data(), draws_.x), floor, o))
        return;
      if (o > m_) m_ = o;
    }

    double record() const { return m_; }

   private:
    const ProjectionDraws& draws_;
    std::vector<double> p_;
    std::vector<double> dev_;
    std::vector<double> u_;
    double m_ = 0.0;
  };

  Chunk chunk(std::size_t, std::size_t) const { return Chunk(*this); }
};

double projection_depth_single_adaptive(const Eigen::MatrixXd& data,
                                        const Eigen::VectorXd& x, int batch_size,
                                        int min_batches, int patience, double tol,
                                        std::uint32_t seed) {
  auto batch = [&](std::uint32_t batch_seed, double running) {
    double m = 0.0;  // the batch maximum
    run_draws(ProjectionDraws{data, x, running}, batch_seed, batch_size,
              [&](double v, std::size_t) { m = v > m ? v : m; });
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
  check_direction_inputs(xm, dm, 2, "data must have at least 2 rows.", tol, batch_size,
                         patience);
  const Eigen::MatrixXd X = dense_copy(dm);
  return for_each_row(xm, [&](const Eigen::VectorXd& point, std::size_t i) {
    return projection_depth_single_adaptive(X, point, batch_size, min_batches, patience,
                                            tol, point_seed(seed, i));
  });
}
