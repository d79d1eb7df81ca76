// Moment-based depth: location and scatter estimates, Mahalanobis depth and
// the depth-to-outlyingness transform. Exact and serial.
#include "varnex_parallel.h"

namespace varnex {

// Column means, each column summed in row order and divided by n.
Eigen::VectorXd compute_mean(const Eigen::MatrixXd& X) {
  const Eigen::Index n = X.rows();
  Eigen::VectorXd mean(X.cols());
  for (Eigen::Index j = 0; j < X.cols(); ++j) {
    double sum = 0.0;
    for (Eigen::Index i = 0; i < n; ++i) sum += X(i, j);
    mean[j] = sum / static_cast<double>(n);
  }
  return mean;
}

// Unbiased sample covariance, centred on the column means of X.
Eigen::MatrixXd compute_cov(const Eigen::MatrixXd& X) {
  const Eigen::MatrixXd Z = X.rowwise() - compute_mean(X).transpose();
  Eigen::MatrixXd S = Z.transpose() * Z;
  // Row count minus one as a 32-bit count, as the divisor of the estimate.
  const int n_minus_1 = static_cast<int>(X.rows()) - 1;
  S /= static_cast<double>(n_minus_1);
  return S;
}

double mahal_depth_single(const Eigen::VectorXd& x, const Eigen::VectorXd& mu,
                          const Eigen::MatrixXd& P) {
  const Eigen::VectorXd diff = x.head(mu.size()) - mu;
  Eigen::VectorXd t = Eigen::VectorXd::Zero(P.rows());
  t.noalias() += P * diff;
  double q = 0.0;
  for (Eigen::Index j = 0; j < diff.size(); ++j) q += diff[j] * t[j];
  return 1.0 / (q + 1.0);
}

namespace {

// Inverse of S through its Cholesky factor (lower triangle only). Returns
// false when the factorisation reports a non-positive pivot.
bool inverse_by_cholesky(const Eigen::MatrixXd& S, Eigen::MatrixXd& P) {
  const Eigen::LLT<Eigen::MatrixXd, Eigen::Lower> llt(S);
  if (llt.info() != Eigen::Success) return false;
  P = llt.solve(Eigen::MatrixXd::Identity(S.rows(), S.rows()));
  return true;
}

bool is_matrix(SEXP s) {
  const SEXP dim = Rf_getAttrib(s, R_DimSymbol);
  return !Rf_isNull(dim) && Rf_length(dim) == 2;
}

}  // namespace
}  // namespace varnex

// [[Rcpp::export]]
Rcpp::NumericVector mahalanobis_depth_cpp(Rcpp::NumericMatrix x, Rcpp::NumericMatrix data,
                                          Rcpp::Nullable<Rcpp::NumericVector> mu,
                                          Rcpp::Nullable<Rcpp::NumericMatrix> sigma) {
  using namespace varnex;
  const ConstMap xm = as_map(x);
  const ConstMap dm = as_map(data);
  if (dm.cols() != xm.cols())
    Rcpp::stop("x and data must have the same number of columns (dimension d).");
  check_rows(dm, dm.cols() + 1,
             "data must have more rows than columns (n > d) to estimate covariance.");
  const int d = static_cast<int>(xm.cols());

  const Eigen::MatrixXd X = dense_copy(dm);

  Eigen::VectorXd center;
  if (mu.isNull()) {
    center = compute_mean(X);
  } else {
    const Rcpp::NumericVector mv(mu.get());
    center = Eigen::Map<const Eigen::VectorXd>(mv.begin(), mv.size());
    if (center.size() != d) Rcpp::stop("mu must have length equal to the dimension d.");
  }

  Eigen::MatrixXd P;
  if (sigma.isNull()) {
    if (!inverse_by_cholesky(compute_cov(X), P))
      Rcpp::stop(
          "Covariance matrix estimated from data is not positive definite. Check for "
          "collinear columns or supply sigma explicitly.");
  } else {
    // The shape is checked before the storage type.
    if (!is_matrix(sigma.get())) throw Rcpp::not_a_matrix();
    const Rcpp::NumericMatrix sm(sigma.get());
    if (sm.nrow() != d || sm.ncol() != d) Rcpp::stop("sigma must be a d x d matrix.");
    if (!inverse_by_cholesky(as_map(sm), P))
      Rcpp::stop("Supplied sigma is not positive definite.");
  }

  // Rows are cheap here: the clock is read every 256 rows.
  return for_each_row(
      xm,
      [&](const Eigen::VectorXd& point, std::size_t) {
        return mahal_depth_single(point, center, P);
      },
      256u);
}

// [[Rcpp::export]]
Rcpp::NumericVector depth_outlyingness(Rcpp::NumericVector depth) {
  const R_xlen_t k = depth.size();
  Rcpp::NumericVector out(k);
  for (R_xlen_t i = 0; i < k; ++i) {
    const double D = depth[i];
    if (D <= 0) Rcpp::stop("Depth values must be positive.");
    out[i] = (1.0 / D) - 1.0;
  }
  return out;
}
