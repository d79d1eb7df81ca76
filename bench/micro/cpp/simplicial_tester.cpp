// Cost of the membership test alone, per simplex, on simplices drawn once
// up front: continuous data with a query point that is not an observation
// and one that is, and small-integer data (ties, points on faces) with a
// query point that is an observation. Compiled by bench/bench-simplicial.R
// (mode `tester`) against the sources of this checkout and of another one,
// which puts the absolute path of src/ in place of the marker below; uses
// only what every version of the tester offers.
// [[Rcpp::depends(RcppEigen, RcppParallel)]]
#include <chrono>
#include <ctime>
#include <random>

#include "@VARNEX_SRC@/simplicial.cpp"

namespace {

double thread_ns() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return 1e9 * static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec);
}

}  // namespace

// ns per simplex and the share of simplices holding the point, over
// `simplices` simplices of d + 1 distinct rows of n. kind 0: standard normal
// data, point 0.1 in every coordinate; 1: the same data, point = row 0;
// 2: integers 1..5, point = row 0.
// [[Rcpp::export]]
Rcpp::NumericVector time_tester(int n, int d, int simplices, int kind, int reps) {
  std::mt19937 gen(42);
  std::normal_distribution<double> z;
  std::uniform_int_distribution<int> grade(1, 5);
  Eigen::MatrixXd data(n, d);
  for (int j = 0; j < d; ++j)
    for (int i = 0; i < n; ++i) data(i, j) = kind == 2 ? grade(gen) : z(gen);
  Eigen::VectorXd x = Eigen::VectorXd::Constant(d, 0.1);
  if (kind >= 1) x = data.row(0).transpose();
  std::vector<int> idx(static_cast<std::size_t>(simplices) * (d + 1));
  std::vector<int> perm(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) perm[i] = i;
  for (int s = 0; s < simplices; ++s)
    for (int i = 0; i <= d; ++i) {
      std::uniform_int_distribution<int> pick(i, n - 1);
      std::swap(perm[i], perm[pick(gen)]);
      idx[static_cast<std::size_t>(s) * (d + 1) + i] = perm[i];
    }
  varnex::SimplexTester tester(d);
  double best = 1e300;
  long hits = 0;
  for (int r = 0; r < reps; ++r) {
    hits = 0;
    const double t0 = thread_ns();
    for (int s = 0; s < simplices; ++s)
      if (tester.contains_rows(data, idx.data() + static_cast<std::size_t>(s) * (d + 1),
                               x))
        ++hits;
    best = std::min(best, (thread_ns() - t0) / simplices);
  }
  return Rcpp::NumericVector::create(
      Rcpp::_["ns"] = best, Rcpp::_["share"] = static_cast<double>(hits) / simplices);
}
