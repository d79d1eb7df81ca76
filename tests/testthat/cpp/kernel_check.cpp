// Checks the fast counting and selection paths of the Tukey and projection
// kernels against the plain computations they replace, direction by
// direction. Compiled by the tests with Rcpp::sourceCpp; the tests put the
// absolute path of the package's src/ in place of the marker below.
// [[Rcpp::depends(RcppEigen, RcppParallel)]]
#include <algorithm>

#include "@VARNEX_SRC@/projection_kernel.h"
#include "@VARNEX_SRC@/tukey_kernel.h"
#include "@VARNEX_SRC@/varnex_parallel.h"

namespace {

// r and s as a full sort and two binary searches find them, in the order
// that puts NaN last.
varnex::TukeyCounts sorted_counts(const Eigen::MatrixXd& data, const double* u, double h) {
  std::vector<double> p(static_cast<std::size_t>(data.rows()));
  varnex::project_rows(data, u, p.data());
  std::sort(p.begin(), p.end(), varnex::nan_last_less);
  varnex::TukeyCounts c;
  c.at_most = static_cast<std::size_t>(
      std::upper_bound(p.begin(), p.end(), h, varnex::nan_last_less) - p.begin());
  c.below = static_cast<std::size_t>(
      std::lower_bound(p.begin(), p.end(), h, varnex::nan_last_less) - p.begin());
  return c;
}

double sorted_median(std::vector<double> v) {
  std::sort(v.begin(), v.end(), varnex::nan_last_less);
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) * 0.5;
}

// Directions: random ones from the package's stream, and (two columns)
// ones perpendicular to y_k - x, along which y_k projects onto h up to
// rounding.
struct Directions {
  const Eigen::MatrixXd& data;
  const Eigen::VectorXd& x;
  varnex::Mt19937 stream;
  std::vector<double> u;
  Directions(const Eigen::MatrixXd& d, const Eigen::VectorXd& xx, std::uint32_t seed)
      : data(d), x(xx), stream(seed), u(static_cast<std::size_t>(d.cols())) {}
  const double* next(int t) {
    const int d = static_cast<int>(data.cols());
    varnex::random_unit_vector_into(u.data(), d, stream);
    if (d == 2 && t % 3 == 0) {
      const Eigen::Index k = (t / 3) % data.rows();
      const double a = data(k, 0) - x[0];
      const double b = data(k, 1) - x[1];
      const double norm = std::sqrt(a * a + b * b);
      if (std::isfinite(norm) && norm > 0.0) {
        u[0] = -b / norm;
        u[1] = a / norm;
      }
    }
    return u.data();
  }
};

}  // namespace

// Tukey: the plain count against the sort and search, the angular order
// (two columns) and the pruned count at each floor of `floors` and at the
// direction's own value; a pruned direction must have a value at least its
// floor. Returns the mismatches and how often each path was taken.
// [[Rcpp::export]]
Rcpp::List tukey_paths(Rcpp::NumericMatrix data_r, Rcpp::NumericVector x_r, double seed,
                       int directions, Rcpp::NumericVector floors) {
  const Eigen::MatrixXd data = Rcpp::as<Eigen::MatrixXd>(data_r);
  const Eigen::VectorXd x = Rcpp::as<Eigen::VectorXd>(x_r);
  const auto n = static_cast<std::size_t>(data.rows());
  const varnex::PlanarOrder planar = varnex::planar_order(data, x);
  Directions dirs(data, x, static_cast<std::uint32_t>(seed));
  int plain_bad = 0, planar_bad = 0, pruned_bad = 0, pruned = 0, planar_used = 0;
  for (int t = 0; t < directions; ++t) {
    const double* u = dirs.next(t);
    const double h = varnex::dot_in_order(u, x);
    const varnex::TukeyCounts want = sorted_counts(data, u, h);
    const double value = varnex::tukey_direction_value(want.at_most, want.below, n);
    const varnex::TukeyCounts plain = varnex::count_direction(data, u, h);
    plain_bad += plain.at_most != want.at_most || plain.below != want.below;
    if (planar.usable) {
      ++planar_used;
      const varnex::TukeyCounts c = varnex::count_planar(planar, data, u, h);
      planar_bad += c.at_most != want.at_most || c.below != want.below;
    }
    std::vector<double> fl(floors.begin(), floors.end());
    fl.push_back(value);
    fl.push_back(std::nextafter(value, 2.0));
    for (const double f : fl) {
      varnex::TukeyCounts c;
      if (varnex::count_pruned(data, u, h, f, c)) {
        pruned_bad += c.at_most != want.at_most || c.below != want.below;
      } else {
        ++pruned;
        pruned_bad += !(value >= f);
      }
    }
  }
  return Rcpp::List::create(
      Rcpp::Named("plain_bad") = plain_bad, Rcpp::Named("planar_bad") = planar_bad,
      Rcpp::Named("pruned_bad") = pruned_bad, Rcpp::Named("pruned") = pruned,
      Rcpp::Named("planar_used") = planar_used,
      Rcpp::Named("planar_direct") = static_cast<double>(planar.direct.size()));
}

// Projection: the selections against full sorts, and the outlyingness with
// the MAD skip at each floor against the plain one; a skipped direction must
// be one the plain computation skips or whose outlyingness is at most the
// floor (or NaN).
// [[Rcpp::export]]
Rcpp::List projection_paths(Rcpp::NumericMatrix data_r, Rcpp::NumericVector x_r,
                            double seed, int directions, Rcpp::NumericVector floors) {
  const Eigen::MatrixXd data = Rcpp::as<Eigen::MatrixXd>(data_r);
  const Eigen::VectorXd x = Rcpp::as<Eigen::VectorXd>(x_r);
  const auto n = static_cast<std::size_t>(data.rows());
  Directions dirs(data, x, static_cast<std::uint32_t>(seed));
  std::vector<double> p(n), q(n), dev(n);
  int median_bad = 0, outlyingness_bad = 0, skipped = 0;
  for (int t = 0; t < directions; ++t) {
    const double* u = dirs.next(t);
    varnex::project_rows(data, u, p.data());
    const double h = varnex::dot_in_order(u, x);
    const double med = sorted_median(p);
    for (std::size_t k = 0; k < n; ++k) dev[k] = std::fabs(p[k] - med);
    const double mad = sorted_median(dev);
    const bool plain_skips = mad < varnex::kZero;
    const double o_plain = std::fabs(h - med) / mad;
    q = p;
    const double med_fast = varnex::median_in_place(q);
    median_bad += !(med_fast == med || (std::isnan(med_fast) && std::isnan(med)));
    std::vector<double> fl(floors.begin(), floors.end());
    if (!plain_skips && std::isfinite(o_plain)) {
      fl.push_back(o_plain);
      fl.push_back(std::nextafter(o_plain, 0.0));
    }
    for (const double f : fl) {
      q = p;
      double o = -1.0;
      if (varnex::projection_outlyingness(q, dev, h, f, o)) {
        outlyingness_bad += plain_skips || !(o == o_plain || (o != o && o_plain != o_plain));
      } else {
        ++skipped;
        outlyingness_bad += !(plain_skips || !(o_plain > f) || !(o_plain > 0.0));
      }
    }
  }
  return Rcpp::List::create(Rcpp::Named("median_bad") = median_bad,
                            Rcpp::Named("outlyingness_bad") = outlyingness_bad,
                            Rcpp::Named("skipped") = skipped);
}
