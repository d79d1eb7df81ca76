// Per-simplex cost of the simplicial depth body on one core, now and as first
// written, for chunks of one simplex (the default back end with batches of up
// to 64) and for one chunk per batch; heap allocations per simplex when the
// counter of malloc_count.c is preloaded; and a check that the in-place solve
// gives the bits of ColPivHouseholderQR::solve. Compiled by
// bench/bench-simplicial.R with Rcpp::sourceCpp, which puts the absolute path
// of src/ in place of the marker below.
// [[Rcpp::depends(RcppEigen, RcppParallel)]]
#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <random>

#include "@VARNEX_SRC@/simplex_draws.h"
#include "@VARNEX_SRC@/simplex_test.h"
#include "@VARNEX_SRC@/varnex_parallel.h"

namespace {

// Time the thread has run: on a shared machine wall time also counts the
// time other processes hold the core.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;
  static time_point now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(duration(std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec));
  }
};

// Calls of malloc so far, when bench/micro/cpp/malloc_count.c is preloaded; else -1.
long mallocs() {
  using Fn = long (*)();
  static const Fn f = reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, "mcount_get"));
  return f ? f() : -1;
}

// The body as first written: a permutation array of n entries set up per
// chunk, a simplex matrix and a tester per chunk, and Eigen's solve, which
// copies the right-hand side into a fresh vector.
int first_body(const Eigen::MatrixXd& data, const Eigen::VectorXd& x, std::uint32_t seed,
               std::size_t len) {
  const int n = static_cast<int>(data.rows());
  const int d = static_cast<int>(data.cols());
  varnex::Mt19937 stream(seed);
  std::vector<int> perm(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) perm[k] = k;
  Eigen::MatrixXd S(d + 1, d);
  Eigen::MatrixXd T(d, d);
  Eigen::VectorXd r(d), lambda(d);
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(d, d);
  int c = 0;
  for (std::size_t t = 0; t < len; ++t) {
    for (int i = 0; i <= d; ++i) {
      const int j = varnex::draw_index(stream, i, n);
      std::swap(perm[i], perm[j]);
      S.row(i) = data.row(perm[i]);
    }
    for (int k = 1; k <= d; ++k)
      for (int j = 0; j < d; ++j) T(j, k - 1) = S(k, j) - S(0, j);
    for (int j = 0; j < d; ++j) r[j] = x[j] - S(0, j);
    qr.compute(T);
    if (qr.rank() < d) continue;
    lambda = qr.solve(r);
    double sum = 0.0;
    bool in = true;
    for (int k = 0; k < d && in; ++k) {
      if (lambda[k] < 0) in = false;
      sum += lambda[k];
    }
    if (in && sum <= 1.0) ++c;
  }
  return c;
}

// The body now, on scratch from a pool as in a call of the depth, drawing
// from the given chunk stream.
int current_body(const Eigen::MatrixXd& data, const Eigen::VectorXd& x,
                 varnex::Mt19937& stream, std::size_t len,
                 varnex::ChunkScratch& scratch) {
  scratch.shuffle.reset(static_cast<int>(data.rows()), len);
  int c = 0;
  for (std::size_t t = 0; t < len; ++t) {
    scratch.shuffle.draw(stream, scratch.chosen.data());
    if (scratch.tester.contains_rows(data, scratch.chosen.data(), x)) ++c;
  }
  return c;
}

Eigen::MatrixXd normal_matrix(int n, int d, std::mt19937& gen) {
  std::normal_distribution<double> z;
  Eigen::MatrixXd m(n, d);
  for (int j = 0; j < d; ++j)
    for (int i = 0; i < n; ++i) m(i, j) = z(gen);
  return m;
}

}  // namespace

// ns and mallocs per simplex over `simplices` simplices drawn in chunks of
// `len` in batches of 64 simplices, in thread CPU time: the first body; the current body
// with every chunk stream seeded alone (as before the streams were prepared) and with the
// streams of each batch prepared together (the cost of preparing included); and the
// seeding and index draws alone, both ways. Hits must agree.
// [[Rcpp::export]]
Rcpp::NumericVector time_bodies(int n, int d, int simplices, int len) {
  std::mt19937 gen(42);
  const Eigen::MatrixXd data = normal_matrix(n, d, gen);
  const Eigen::VectorXd x = Eigen::VectorXd::Constant(d, 0.1);
  const std::size_t L = static_cast<std::size_t>(len);
  const int batch = 64;
  const int batches = simplices / batch;
  const int chunks_per_batch = batch / len;
  // As the library does: single-simplex chunks (TBB) prepare the streams of
  // the batch, one chunk per batch (tinythread, one thread) does not.
  const int prepare = len == 1 ? batch : 1;
  auto ns = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
  };
  auto batch_seed = [&](int b) { return 1000u + static_cast<std::uint32_t>(b * batch); };
  long m0 = mallocs();
  auto t0 = Clock::now();
  long hits_first = 0;
  for (int b = 0; b < batches; ++b)
    for (int c = 0; c < chunks_per_batch; ++c)
      hits_first += first_body(data, x, batch_seed(b) + c * L, L);
  auto t1 = Clock::now();
  long m1 = mallocs();
  varnex::ChunkScratch scratch(d);
  long m2 = mallocs();
  auto t2 = Clock::now();
  long hits_lazy = 0;
  for (int b = 0; b < batches; ++b)
    for (int c = 0; c < chunks_per_batch; ++c) {
      varnex::Mt19937 stream(batch_seed(b) + c * L);
      hits_lazy += current_body(data, x, stream, L, scratch);
    }
  auto t3 = Clock::now();
  long m3 = mallocs();
  auto t4 = Clock::now();
  long hits_now = 0;
  for (int b = 0; b < batches; ++b) {
    const varnex::ChunkStreams streams(batch_seed(b), prepare);
    for (int c = 0; c < chunks_per_batch; ++c) {
      varnex::Mt19937 stream = streams.stream(c * L);
      hits_now += current_body(data, x, stream, L, scratch);
    }
  }
  auto t5 = Clock::now();
  // The seeding and draws alone: what no faster test can remove.
  long sink = 0;
  auto t6 = Clock::now();
  for (int b = 0; b < batches; ++b)
    for (int c = 0; c < chunks_per_batch; ++c) {
      varnex::Mt19937 stream(batch_seed(b) + c * L);
      scratch.shuffle.reset(n, L);
      for (std::size_t t = 0; t < L; ++t) {
        scratch.shuffle.draw(stream, scratch.chosen.data());
        sink += scratch.chosen[0];
      }
    }
  auto t7 = Clock::now();
  for (int b = 0; b < batches; ++b) {
    const varnex::ChunkStreams streams(batch_seed(b), prepare);
    for (int c = 0; c < chunks_per_batch; ++c) {
      varnex::Mt19937 stream = streams.stream(c * L);
      scratch.shuffle.reset(n, L);
      for (std::size_t t = 0; t < L; ++t) {
        scratch.shuffle.draw(stream, scratch.chosen.data());
        sink += scratch.chosen[0];
      }
    }
  }
  auto t8 = Clock::now();
  const double total = static_cast<double>(batches) * chunks_per_batch * len;
  const bool per_call = m0 >= 0;
  return Rcpp::NumericVector::create(
      Rcpp::_["first_ns"] = ns(t0, t1) / total,
      Rcpp::_["seeded_alone_ns"] = ns(t2, t3) / total,
      Rcpp::_["prepared_ns"] = ns(t4, t5) / total,
      Rcpp::_["draws_alone_ns"] = ns(t6, t7) / total + 0 * static_cast<double>(sink % 2),
      Rcpp::_["draws_prepared_ns"] = ns(t7, t8) / total,
      Rcpp::_["first_mallocs"] = per_call ? (m1 - m0) / total : NA_REAL,
      Rcpp::_["now_mallocs"] = per_call ? (m3 - m2) / total : NA_REAL,
      Rcpp::_["same_hits"] = hits_first == hits_lazy && hits_lazy == hits_now);
}

// A simplex and a point of dimension d built to stress the test: random
// simplices at random scales, nearly degenerate and exactly degenerate ones,
// integer grids, and points on faces, at vertices, within a few units in the
// last place of a face, or outside.
void stress_case(int d, int r, std::mt19937& gen, Eigen::MatrixXd& S,
                 Eigen::VectorXd& x) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 13);
  const int kind = pick(gen);
  S = normal_matrix(d + 1, d, gen);
  const double scale = std::pow(10.0, 60.0 * u(gen) - 30.0);
  if (kind == 0) S.row(d) = S.row(0) + 1e-9 * S.row(1);            // almost degenerate
  if (kind == 1) S.row(d) = S.row(0) + 1e-15 * S.row(1);           // within rounding
  if (kind == 2 && d > 1) S.row(d) = 0.5 * (S.row(0) + S.row(1));  // exactly flat
  if (kind == 3) S.row(d) *= 1e6;                                  // badly scaled
  if (kind == 4)
    for (int i = 0; i <= d; ++i)
      for (int j = 0; j < d; ++j) S(i, j) = std::floor(4 * u(gen));  // small grid
  if (kind == 8)  // degenerate to a random degree, about the certificate's limit
    S.row(d) = S.row(0) + std::pow(10.0, -3.0 - 10.0 * u(gen)) * S.row(d) +
               0.7 * (S.row(1) - S.row(0));
  if (kind == 9) {  // the largest growth of elimination with partial pivoting
    S.setZero();
    for (int k = 1; k <= d; ++k)
      for (int j = 0; j < d; ++j)
        S(k, j) = (k - 1 == d - 1) ? 1.0 : (j == k - 1) ? 1.0 : (j > k - 1) ? -1.0 : 0.0;
  }
  S *= scale;
  // barycentric weights of the point, some on faces
  Eigen::VectorXd b(d + 1);
  for (int i = 0; i <= d; ++i) b[i] = u(gen) * 1.4 - 0.2;
  const int where = r % 6;
  if (where == 1) b[pick(gen) % (d + 1)] = 0.0;
  if (where == 2) b.setZero(), b[pick(gen) % (d + 1)] = 1.0;
  b /= b.sum();
  x = S.transpose() * b;
  if (where == 3) x[0] = std::nextafter(x[0], x[0] + 1.0);
  if (where == 4) x[0] += (u(gen) - 0.5) * 1e-12 * scale;
  if (kind == 5 && r % 97 == 0) x[0] = std::nan("");
  if (kind == 6 && r % 89 == 0) S(1, 0) = std::numeric_limits<double>::infinity();
  if (kind == 7 && r % 83 == 0) S(2 % (d + 1), 0) = 1e-320;  // subnormal
}

// Over `reps` stress cases per dimension 1..max_d: the number whose weights
// from the in-place solve differ in any bit from ColPivHouseholderQR::solve,
// the number whose answer with the shortcuts differs from the QR test's or
// whose QR test departs from the bare QR answer for a point neither at a
// vertex nor decided exactly, the number of those departures, and
// the share of cases the shortcuts left to the QR test (d = 2, 3 by Cramer's
// rule; d = 4 .. 8 by elimination).
// [[Rcpp::export]]
Rcpp::NumericVector solve_mismatches(int max_d, int reps) {
  std::mt19937 gen(7);
  long weight_bad = 0, answer_bad = 0, left = 0, shortcut_cases = 0, rule_changed = 0;
  long left_high = 0, high_cases = 0;
  for (int d = 1; d <= max_d; ++d) {
    varnex::SimplexTester with_qr(d, false), with_shortcut(d, true);
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(d, d);
    Eigen::MatrixXd S;
    Eigen::VectorXd x;
    for (int r = 0; r < reps; ++r) {
      stress_case(d, r, gen, S, x);
      Eigen::MatrixXd T(d, d);
      for (int k = 1; k <= d; ++k)
        for (int j = 0; j < d; ++j) T(j, k - 1) = S(k, j) - S(0, j);
      Eigen::VectorXd rhs(d);
      for (int j = 0; j < d; ++j) rhs[j] = x[j] - S(0, j);
      qr.compute(T);
      bool want = false;
      if (qr.rank() == d) {
        const Eigen::VectorXd lambda = qr.solve(rhs);
        double sum = 0.0;
        want = true;
        for (int k = 0; k < d && want; ++k) {
          if (lambda[k] < 0) want = false;
          sum += lambda[k];
        }
        want = want && sum <= 1.0;
        with_qr.contains(S, x);
        const Eigen::VectorXd& mine = with_qr.weights();
        if (std::memcmp(mine.data(), lambda.data(), sizeof(double) * d) != 0)
          ++weight_bad;
      }
      // The tester departs from the bare QR answer only for a point at a
      // vertex or one the exact test decides; the shortcuts never.
      const bool got = with_qr.contains(S, x);
      if (got != want) {
        bool at_vertex = false;
        for (int k = 0; k <= d; ++k)
          at_vertex = at_vertex || (S.row(k).transpose().array() == x.array()).all();
        bool sure = false;
        const int exact =
            d >= 2 && d <= varnex::ExactTest::kMaxDim
                ? varnex::ExactTest::answer(
                      d, [&S](int k, int j) { return S(k, j); }, x.data(), sure)
                : -1;
        if (!(at_vertex && got) && exact < 0) ++answer_bad;
        ++rule_changed;
      }
      if (with_shortcut.contains(S, x) != got) ++answer_bad;
      if (d == 2 || d == 3) {
        ++shortcut_cases;
        if (varnex::CertifiedTest::answer(d, T.data(), rhs.data()) < 0) ++left;
      } else if (d >= 4 && d <= varnex::CertifiedTest::kMaxDim) {
        ++high_cases;
        if (varnex::CertifiedTest::answer(d, T.data(), rhs.data()) < 0) ++left_high;
      }
    }
  }
  return Rcpp::NumericVector::create(
      Rcpp::_["weights_differ"] = static_cast<double>(weight_bad),
      Rcpp::_["answers_differ"] = static_cast<double>(answer_bad),
      Rcpp::_["vertex_or_exact"] = static_cast<double>(rule_changed),
      Rcpp::_["left_to_qr"] =
          shortcut_cases ? static_cast<double>(left) / shortcut_cases : 0.0,
      Rcpp::_["left_to_qr_d4_8"] =
          high_cases ? static_cast<double>(left_high) / high_cases : 0.0);
}

// The certified answer for the simplex with edge matrix T (columns are the
// edges from the first vertex) and the point at r from the first vertex:
// 1 inside, 0 outside, -1 left to the QR test; and the QR test's own answer.
// [[Rcpp::export]]
Rcpp::IntegerVector certified_and_qr(Rcpp::NumericMatrix T, Rcpp::NumericVector r) {
  const int d = T.ncol();
  Eigen::MatrixXd S = Eigen::MatrixXd::Zero(d + 1, d);
  for (int k = 1; k <= d; ++k)
    for (int j = 0; j < d; ++j) S(k, j) = T(j, k - 1);
  Eigen::VectorXd x(d);
  for (int j = 0; j < d; ++j) x[j] = r[j];
  varnex::SimplexTester with_qr(d, false);
  return Rcpp::IntegerVector::create(varnex::CertifiedTest::answer(d, T.begin(), r.begin()),
                                     with_qr.contains(S, x) ? 1 : 0);
}

// Whether the closed simplex with the rows of S as vertices holds x: with
// and without the shortcuts, each through a copy of the simplex and through
// rows read in place.
// [[Rcpp::export]]
Rcpp::LogicalVector contains_all_ways(Rcpp::NumericMatrix S, Rcpp::NumericVector x) {
  const int d = S.ncol();
  Eigen::MatrixXd V(d + 1, d);
  for (int k = 0; k <= d; ++k)
    for (int j = 0; j < d; ++j) V(k, j) = S(k, j);
  Eigen::VectorXd p(d);
  for (int j = 0; j < d; ++j) p[j] = x[j];
  std::vector<int> idx(static_cast<std::size_t>(d) + 1);
  for (int k = 0; k <= d; ++k) idx[k] = k;
  varnex::SimplexTester fast(d, true), qr(d, false);
  return Rcpp::LogicalVector::create(fast.contains(V, p), qr.contains(V, p),
                                     fast.contains_rows(V, idx.data(), p),
                                     qr.contains_rows(V, idx.data(), p));
}
