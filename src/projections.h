// Projections of the data on a direction, and the order that ranks them.
#ifndef VARNEX_PROJECTIONS_H
#define VARNEX_PROJECTIONS_H

#include <cmath>

#include "eigen_config.h"

namespace varnex {

// Projections shared by the direction-based depths.

// Projections of the rows [b, e) of an n x d column-major matrix (first
// column at col0) on u, into out[0 .. e - b): out[k] = sum_j data(k, j) u[j],
// summed in column order like the matrix-vector product data * u. Eigen's
// array expressions evaluate this with SIMD packets whatever the compiler's
// auto-vectorisation, one multiplication and one addition per term as in the
// scalar loop; columns are taken two at a time to halve the passes over out.
inline void project_row_block(const double* col0, Eigen::Index n, Eigen::Index d,
                              const double* u, Eigen::Index b, Eigen::Index e,
                              double* out) {
  using Column = Eigen::Map<const Eigen::ArrayXd>;
  const Eigen::Index len = e - b;
  const double* c = col0 + b;
  Eigen::Map<Eigen::ArrayXd> o(out, len);
  Eigen::Index j;
  if (d >= 2) {
    o = Column(c, len) * u[0] + Column(c + n, len) * u[1];
    j = 2;
  } else {
    o = Column(c, len) * u[0];
    j = 1;
  }
  for (; j + 1 < d; j += 2)
    o = (o + Column(c + j * n, len) * u[j]) + Column(c + (j + 1) * n, len) * u[j + 1];
  if (j < d) o += Column(c + j * n, len) * u[j];
}

// out[k] = sum_j data(k, j) * u[j] for every row k (d >= 1).
inline void project_rows(const Eigen::MatrixXd& data, const double* u, double* out) {
  project_row_block(data.data(), data.rows(), data.cols(), u, 0, data.rows(), out);
}

// u . x, summed in element order.
inline double dot_in_order(const double* u, const Eigen::VectorXd& x) {
  double h = 0.0;
  for (Eigen::Index j = 0; j < x.size(); ++j) h += x[j] * u[j];
  return h;
}

// Order used wherever projections are ranked: NaN after every number, all
// NaNs tied. It is a strict weak ordering, so selection and counting with it
// are defined even when the data hold NaN.
inline bool nan_last_less(double a, double b) {
  return std::isnan(b) ? !std::isnan(a) : a < b;
}

}  // namespace varnex

#endif  // VARNEX_PROJECTIONS_H
