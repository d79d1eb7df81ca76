// Per-direction cost of the pieces of the direction-based depths, on one
// core: seeding a stream, drawing a direction, projecting and counting
// (Tukey), projecting and taking the two medians (projection), and the
// candidate selection routines. Compiled by bench/micro/bench-inner-loop.R with
// Rcpp::sourceCpp, which puts the absolute path of src/ in place of the
// marker below.
// [[Rcpp::depends(RcppEigen, RcppParallel)]]
#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>

#include "@VARNEX_SRC@/projection.cpp"
#include "@VARNEX_SRC@/tukey.cpp"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double ns_per_rep(int reps, F&& f) {
  const auto t0 = Clock::now();
  for (int r = 0; r < reps; ++r) f(r);
  const auto t1 = Clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / reps;
}

volatile double sink = 0.0;

// --- candidate selections (k-th smallest in the NaN-last order) -----------

// The library's choice before this benchmark: nth_element with the NaN-last
// comparison, then the largest of the lower part for an even length.
double median_nth_nanlast(std::vector<double>& v) {
  const std::size_t n = v.size();
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(v.begin(), mid, v.end(), varnex::nan_last_less);
  const double upper = *mid;
  if (n % 2 == 1) return upper;
  const double lower = *std::max_element(v.begin(), mid, varnex::nan_last_less);
  return (lower + upper) * 0.5;
}

// The same with operator< (valid only without NaN).
double median_nth_plain(std::vector<double>& v) {
  const std::size_t n = v.size();
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(v.begin(), mid, v.end());
  const double upper = *mid;
  if (n % 2 == 1) return upper;
  const double lower = *std::max_element(v.begin(), mid);
  return (lower + upper) * 0.5;
}

// Full sort, the plain definition.
double median_sort(std::vector<double>& v) {
  std::sort(v.begin(), v.end(), varnex::nan_last_less);
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) * 0.5;
}

// Branchless Lomuto quickselect with a median-of-three pivot (no NaN).
double kth_quickselect(double* a, std::ptrdiff_t n, std::ptrdiff_t k) {
  std::ptrdiff_t lo = 0, hi = n - 1;
  while (hi - lo > 16) {
    const std::ptrdiff_t mid = lo + (hi - lo) / 2;
    // median of three into a[hi] as pivot
    if (a[mid] < a[lo]) std::swap(a[mid], a[lo]);
    if (a[hi] < a[lo]) std::swap(a[hi], a[lo]);
    if (a[mid] < a[hi]) std::swap(a[mid], a[hi]);
    const double pivot = a[hi];
    std::ptrdiff_t i = lo;
    for (std::ptrdiff_t j = lo; j < hi; ++j) {
      const double v = a[j];
      const bool smaller = v < pivot;
      a[j] = a[i];
      a[i] = v;
      i += smaller;
    }
    std::swap(a[i], a[hi]);
    if (k == i) return a[i];
    if (k < i)
      hi = i - 1;
    else
      lo = i + 1;
  }
  // insertion sort of the small rest
  for (std::ptrdiff_t i = lo + 1; i <= hi; ++i) {
    const double v = a[i];
    std::ptrdiff_t j = i;
    for (; j > lo && v < a[j - 1]; --j) a[j] = a[j - 1];
    a[j] = v;
  }
  return a[k];
}

double median_quickselect(std::vector<double>& v) {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(v.size());
  const double upper = kth_quickselect(v.data(), n, n / 2);
  if (n % 2 == 1) return upper;
  const double lower = *std::max_element(v.begin(), v.begin() + n / 2);
  return (lower + upper) * 0.5;
}

// The first versions: one column at a time into an n-element buffer, then a
// separate count.
void project_rows_v0(const Eigen::MatrixXd& data, const double* u, double* out) {
  const Eigen::Index n = data.rows();
  const Eigen::Index d = data.cols();
  const double* col = data.data();
  const double u0 = u[0];
  for (Eigen::Index k = 0; k < n; ++k) out[k] = col[k] * u0;
  for (Eigen::Index j = 1; j < d; ++j) {
    col += n;
    const double uj = u[j];
    for (Eigen::Index k = 0; k < n; ++k) out[k] += col[k] * uj;
  }
}

std::size_t count_v0(const std::vector<double>& p, double h) {
  if (std::isnan(h)) return p.size();
  std::size_t r = 0;
  for (const double v : p) r += (v <= h);
  return r;
}

// Projection fused with the count, no buffer (d = 2 only).
std::size_t project_count_fused(const Eigen::MatrixXd& data, const double* u, double h) {
  const Eigen::Index n = data.rows();
  const double* c0 = data.data();
  const double* c1 = c0 + n;
  const double u0 = u[0], u1 = u[1];
  std::size_t r = 0;
  for (Eigen::Index k = 0; k < n; ++k) r += (c0[k] * u0 + c1[k] * u1 <= h);
  return r;
}

// Seeding recurrence of many engines at once, lane by lane: the throughput
// bound that a table of seeded states built before a batch could reach.
void interleaved_seed(std::uint32_t first, int lanes, int words, std::uint32_t* out) {
  for (int l = 0; l < lanes; ++l) out[l] = first + static_cast<std::uint32_t>(l);
  for (int k = 1; k < words; ++k) {
    const std::uint32_t* prev = out + static_cast<std::size_t>(k - 1) * lanes;
    std::uint32_t* cur = out + static_cast<std::size_t>(k) * lanes;
    for (int l = 0; l < lanes; ++l)
      cur[l] = 1812433253u * (prev[l] ^ (prev[l] >> 30)) + static_cast<std::uint32_t>(k);
  }
}

}  // namespace

// Checks a selection routine against the full sort on random vectors with
// ties, odd and even lengths; returns the number of mismatches.
// [[Rcpp::export]]
int check_medians(int trials) {
  std::mt19937 g(7);
  int bad = 0;
  for (int t = 0; t < trials; ++t) {
    const std::size_t n = 1 + g() % 2000;
    std::vector<double> v(n);
    const int kind = static_cast<int>(g() % 6);
    for (auto& e : v) {
      e = kind == 0   ? static_cast<double>(g() % 7)
          : kind == 1 ? static_cast<double>(g() % 2)
          : kind == 2 ? 3.0
                      : std::ldexp(double(g()), -20) - 2048.0;
    }
    if (kind == 4) std::sort(v.begin(), v.end());
    if (kind == 5) std::sort(v.rbegin(), v.rend());
    if (t % 50 == 0) v[g() % n] = std::nan("");
    std::vector<double> a = v, b = v, c = v;
    const double want = median_sort(a);
    if (median_nth_nanlast(b) != want) ++bad;
    std::vector<double> q = v;
    if (median_quickselect(q) != want) ++bad;
    if (varnex::median_in_place(c) != want) ++bad;
    // projections of the library equal the v0 ones bit for bit
    {
      const int dd = 1 + static_cast<int>(g() % 7);
      Eigen::MatrixXd m(static_cast<Eigen::Index>(n), dd);
      for (Eigen::Index e = 0; e < m.size(); ++e)
        m.data()[e] = std::ldexp(double(g()), -31) - 1.0;
      std::vector<double> uu(dd), p0(n), p1(n);
      for (auto& e : uu) e = std::ldexp(double(g()), -32);
      project_rows_v0(m, uu.data(), p0.data());
      varnex::project_rows(m, uu.data(), p1.data());
      if (p0 != p1) ++bad;
      const double h = p0[g() % n];
      if (count_v0(p0, h) != varnex::count_direction(m, uu.data(), h).at_most) ++bad;
    }
    // MAD via the library, against the sorted definition
    std::vector<double> dev(n), dev2(n), pw(v);
    for (std::size_t k = 0; k < n; ++k) dev[k] = std::fabs(v[k] - want);
    const double mad_want = median_sort(dev);
    if (varnex::median_in_place(pw) != want) ++bad;
    for (std::size_t k = 0; k < n; ++k) dev2[k] = std::fabs(pw[k] - want);
    if (varnex::median_in_place(dev2) != mad_want) ++bad;
  }
  return bad;
}

// ns per unit of work for n observations in d dimensions.
// [[Rcpp::export]]
Rcpp::NumericVector time_pieces(int n, int d, int reps) {
  std::mt19937 g(1);
  std::normal_distribution<double> z;
  Eigen::MatrixXd data(n, d);
  for (Eigen::Index k = 0; k < data.size(); ++k) data.data()[k] = z(g);
  Eigen::VectorXd x = Eigen::VectorXd::Zero(d);
  x[0] = 0.3;
  std::vector<double> p(n), dev(n), u(d), w(n);
  Rcpp::NumericVector out;
  // A fresh direction for every repetition: repeating one direction lets the
  // branch predictor learn the comparisons of the selection, which makes it
  // look several times faster than it is on new data.
  varnex::Mt19937 dir_stream(99u);
  auto next_u = [&](int) { varnex::random_unit_vector_into(u.data(), d, dir_stream); };

  out["std_seed_first"] = ns_per_rep(reps, [&](int r) {
    std::mt19937 e(static_cast<std::uint32_t>(r));
    sink = sink + e();
  });
  out["lazy_seed_first"] = ns_per_rep(reps, [&](int r) {
    varnex::Mt19937 e(static_cast<std::uint32_t>(r));
    sink = sink + e();
  });
  out["lazy_seed_direction"] = ns_per_rep(reps, [&](int r) {
    varnex::Mt19937 e(static_cast<std::uint32_t>(r));
    varnex::random_unit_vector_into(u.data(), d, e);
    sink = sink + u[0];
  });
  // Chunk streams as the workers now get them: the streams of a batch of 64
  // prepared together (cost included), then one direction from each.
  out["prepared_seed_first"] = ns_per_rep(reps / 64 + 1,
                                          [&](int r) {
                                            const varnex::ChunkStreams streams(
                                                static_cast<std::uint32_t>(r) * 64u, 64);
                                            for (int b = 0; b < 64; ++b) {
                                              varnex::Mt19937 e = streams.stream(b);
                                              sink = sink + e();
                                            }
                                          }) /
                               64.0;
  out["prepared_seed_direction"] =
      ns_per_rep(reps / 64 + 1,
                 [&](int r) {
                   const varnex::ChunkStreams streams(static_cast<std::uint32_t>(r) * 64u,
                                                      64);
                   for (int b = 0; b < 64; ++b) {
                     varnex::Mt19937 e = streams.stream(b);
                     varnex::random_unit_vector_into(u.data(), d, e);
                     sink = sink + u[0];
                   }
                 }) /
      64.0;
  {
    std::vector<std::uint32_t> table(64 * 416);
    out["interleaved_seed_per_engine"] =
        ns_per_rep(reps / 64 + 1,
                   [&](int r) {
                     interleaved_seed(static_cast<std::uint32_t>(r) * 64u, 64, 416,
                                      table.data());
                     sink = sink + table[r % table.size()];
                   }) /
        64.0;
  }
  varnex::Mt19937 stream(1u);
  out["direction_warm"] = ns_per_rep(reps, [&](int) {
    varnex::random_unit_vector_into(u.data(), d, stream);
    sink = sink + u[0];
  });
  out["project_v0"] = ns_per_rep(reps, [&](int r) {
    next_u(r);
    project_rows_v0(data, u.data(), p.data());
    sink = sink + p[r % n];
  });
  out["project"] = ns_per_rep(reps, [&](int r) {
    next_u(r);
    varnex::project_rows(data, u.data(), p.data());
    sink = sink + p[r % n];
  });
  out["project_count_v0"] = ns_per_rep(reps, [&](int r) {
    next_u(r);
    project_rows_v0(data, u.data(), p.data());
    sink = sink + static_cast<double>(count_v0(p, varnex::dot_in_order(u.data(), x)));
  });
  out["project_count"] = ns_per_rep(reps, [&](int r) {
    next_u(r);
    sink = sink + static_cast<double>(varnex::count_direction(
                      data, u.data(), varnex::dot_in_order(u.data(), x)).at_most);
  });
  // Counts of the Tukey kernel: registers without pruning (a floor of 2 is
  // never reached), and for d = 2 the angular order around x.
  out["count_fused"] = ns_per_rep(reps, [&](int r) {
    next_u(r);
    varnex::TukeyCounts c;
    varnex::count_pruned(data, u.data(), varnex::dot_in_order(u.data(), x), 2.0, c);
    sink = sink + static_cast<double>(c.at_most);
  });
  if (d == 2) {
    const varnex::PlanarOrder planar = varnex::planar_order(data, x);
    out["planar_order_build"] = ns_per_rep(20, [&](int) {
      sink = sink + static_cast<double>(varnex::planar_order(data, x).rows.size());
    });
    out["count_planar"] = ns_per_rep(reps, [&](int r) {
      next_u(r);
      sink = sink + static_cast<double>(
                        varnex::count_planar(planar, data, u.data(),
                                             varnex::dot_in_order(u.data(), x))
                            .at_most);
    });
  }
  out["project_sort"] = ns_per_rep(reps / 10 + 1, [&](int r) {
    next_u(r);
    varnex::project_rows(data, u.data(), p.data());
    std::sort(p.begin(), p.end());
    sink = sink + p[n / 2];
  });
  auto two_medians = [&](auto&& median) {
    return ns_per_rep(reps / 4 + 1, [&](int r) {
      next_u(r);
      varnex::project_rows(data, u.data(), p.data());
      const double med = median(p);
      for (int k = 0; k < n; ++k) dev[k] = std::fabs(p[k] - med);
      sink = sink + median(dev);
    });
  };
  out["project_2med_nth_nanlast"] = two_medians(median_nth_nanlast);
  out["project_2med_nth_plain"] = two_medians(median_nth_plain);
  out["project_2med_quickselect"] = two_medians(median_quickselect);
  if (d == 2)
    out["project_count_fused"] = ns_per_rep(reps, [&](int r) {
      next_u(r);
      sink = sink + static_cast<double>(project_count_fused(
                        data, u.data(), varnex::dot_in_order(u.data(), x)));
    });
  out["project_2med_library"] =
      two_medians([](std::vector<double>& v) { return varnex::median_in_place(v); });
  out["project_2med_sort"] = ns_per_rep(reps / 20 + 1, [&](int r) {
    next_u(r);
    varnex::project_rows(data, u.data(), p.data());
    const double med = median_sort(p);
    for (int k = 0; k < n; ++k) dev[k] = std::fabs(p[k] - med);
    sink = sink + median_sort(dev);
  });

  // The worker's body on one thread, without the parallel loop.
  out["projection_body_per_dir"] = ns_per_rep(reps / 4 + 1, [&](int r) {
    varnex::Mt19937 e(static_cast<std::uint32_t>(r));
    varnex::random_unit_vector_into(u.data(), d, e);
    varnex::project_rows(data, u.data(), p.data());
    const double med = varnex::median_in_place(p);
    for (int k = 0; k < n; ++k) dev[k] = std::fabs(p[k] - med);
    sink = sink + varnex::median_in_place(dev);
  });
  // Whole batches through the workers, as the library runs them.
  out["tukey_batch64_per_dir"] =
      ns_per_rep(reps / 64 + 1,
                 [&](int r) {
                   varnex::run_draws(varnex::TukeyDraws{data, x},
                                     static_cast<std::uint32_t>(r) * 64u, 64,
                                     [&](double v, std::size_t) { sink = sink + v; });
                 }) /
      64.0;
  out["projection_batch64_per_dir"] =
      ns_per_rep(reps / 256 + 1,
                 [&](int r) {
                   varnex::run_draws(varnex::ProjectionDraws{data, x},
                                     static_cast<std::uint32_t>(r) * 64u, 64,
                                     [&](double v, std::size_t) { sink = sink + v; });
                 }) /
      64.0;
  return out;
}

// Thread CPU ns per direction of dimension d as the workers draw them, in
// `batches` batches of 64 single-direction chunks: each chunk stream seeded
// alone, or the streams of a batch prepared together (cost included). CPU
// time of the thread, so that other processes on a shared machine do not
// count.
// [[Rcpp::export]]
Rcpp::NumericVector time_streams(int d, int batches) {
  auto cpu_ns = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return 1e9 * static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec);
  };
  std::vector<double> u(static_cast<std::size_t>(d));
  double acc_alone = 0.0, acc_prepared = 0.0;  // same directions, same order
  const double t0 = cpu_ns();
  for (int b = 0; b < batches; ++b)
    for (int j = 0; j < 64; ++j) {
      varnex::Mt19937 e(static_cast<std::uint32_t>(b) * 64u +
                        static_cast<std::uint32_t>(j));
      varnex::random_unit_vector_into(u.data(), d, e);
      acc_alone += u[0];
    }
  const double t1 = cpu_ns();
  for (int b = 0; b < batches; ++b) {
    const varnex::ChunkStreams streams(static_cast<std::uint32_t>(b) * 64u, 64);
    for (int j = 0; j < 64; ++j) {
      varnex::Mt19937 e = streams.stream(static_cast<std::size_t>(j));
      varnex::random_unit_vector_into(u.data(), d, e);
      acc_prepared += u[0];
    }
  }
  const double t2 = cpu_ns();
  sink = sink + acc_alone;
  const double per = 64.0 * batches;
  return Rcpp::NumericVector::create(Rcpp::_["seeded_alone_ns"] = (t1 - t0) / per,
                                     Rcpp::_["prepared_ns"] = (t2 - t1) / per,
                                     Rcpp::_["same"] = acc_alone == acc_prepared);
}
