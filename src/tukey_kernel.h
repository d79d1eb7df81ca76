// The counts of one direction of the Tukey depth, and the faster ways to them.
#ifndef VARNEX_TUKEY_KERNEL_H
#define VARNEX_TUKEY_KERNEL_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "eigen_config.h"
#include "projections.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varnex {

// Value of one direction from r, the number of projections at most h, and
// s, the number strictly below h: min(r / n, 1 - min(r - 1, s) / n), the
// upper side limited to [0, 1]. The upper side counts the observations
// strictly above h plus one; when two or more projections tie with h the
// closed upper half-space holds more, n - s, and that count is used. With at
// most one tie s >= r - 1, so the value is 1 - (r - 1) / n as computed
// before ties were counted, to the last bit.
inline double tukey_lower(double r, double n) {
  return r / n;
}

// The upper side from q = min(r - 1, s), limited to [0, 1].
inline double tukey_upper(double q, double n) {
  double upper = 1.0 - q / n;
  if (upper > 1.0) upper = 1.0;
  if (!(upper > 0.0)) upper = 0.0;
  return upper;
}

inline double tukey_direction_value(std::size_t r, std::size_t s, std::size_t n) {
  const double rd = static_cast<double>(r);
  const double sd = static_cast<double>(s);
  const double nd = static_cast<double>(n);
  const double lower = tukey_lower(rd, nd);
  const double upper = tukey_upper((rd - 1.0 < sd) ? rd - 1.0 : sd, nd);
  return upper < lower ? upper : lower;
}

// Counts of one direction: r, the projections at most h, and s, those
// strictly below h.
struct TukeyCounts {
  std::size_t at_most = 0;
  std::size_t below = 0;
};

// Adds one projection p to the counts against h (a NaN p is neither).
inline void count_one(double p, double h, TukeyCounts& c) {
  c.at_most += (p <= h) ? 1u : 0u;
  c.below += (p < h) ? 1u : 0u;
}

#if defined(__SSE2__)
// Two projections at a time, without branches: running counts of at most h
// and below h in two 64-bit lanes each.
struct PairCounts {
  __m128i le = _mm_setzero_si128();
  __m128i lt = _mm_setzero_si128();

  void add(__m128d v, __m128d hv) {
    // A true comparison is all ones, -1 as a 64-bit integer.
    le = _mm_sub_epi64(le, _mm_castpd_si128(_mm_cmple_pd(v, hv)));
    lt = _mm_sub_epi64(lt, _mm_castpd_si128(_mm_cmplt_pd(v, hv)));
  }

  void add_to(TukeyCounts& c) const {
    std::array<std::int64_t, 2> a, b;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a.data()), le);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b.data()), lt);
    c.at_most += static_cast<std::size_t>(a[0] + a[1]);
    c.below += static_cast<std::size_t>(b[0] + b[1]);
  }
};
#endif

// Adds to c the numbers of the len values of p that are at most h and below
// h (a NaN value is neither). Compilers tend to branch on each comparison,
// which mispredicts on data in no order; the SSE2 form compares two values at
// a time without branches.
inline void count_le_lt(const double* p, Eigen::Index len, double h, TukeyCounts& c) {
  Eigen::Index k = 0;
#if defined(__SSE2__)
  const __m128d hv = _mm_set1_pd(h);
  PairCounts pairs;
  for (; k + 2 <= len; k += 2) pairs.add(_mm_loadu_pd(p + k), hv);
  pairs.add_to(c);
#endif
  for (; k < len; ++k) count_one(p[k], h, c);
}

// Counts of the observations projected on u against h, in the ascending order
// of the projections that puts NaN last, all NaNs tied: a NaN projection is
// above every number h; a NaN h has every projection at or below it and every
// number below it. A count gives the same numbers as a sort and a search, in
// linear time; projecting block by block keeps the projections in a small
// buffer that stays in the first-level cache.
inline TukeyCounts count_direction(const Eigen::MatrixXd& data, const double* u,
                                   double h) {
  const Eigen::Index n = data.rows();
  constexpr Eigen::Index kBlock = 256;
  std::array<double, kBlock> p;
  TukeyCounts c;
  const bool nan_h = std::isnan(h);
  for (Eigen::Index b = 0; b < n; b += kBlock) {
    const Eigen::Index e = std::min(n, b + kBlock);
    project_row_block(data.data(), n, data.cols(), u, b, e, p.data());
    if (nan_h) {
      for (Eigen::Index k = 0; k < e - b; ++k) c.below += std::isnan(p[k]) ? 0u : 1u;
    } else {
      count_le_lt(p.data(), e - b, h, c);
    }
  }
  if (nan_h) c.at_most = static_cast<std::size_t>(n);
  return c;
}

// ---------------------------------------------------------------------------
// Faster ways to the same counts. Each gives, for every direction, exactly
// the numbers count_direction gives: the projections are formed with the
// same operations in the same order, and every comparison that rounding
// could decide differently is made on the projection itself.

// Whether a direction whose counts so far are c, with `remaining`
// observations still to count, has a value of at least t whatever they are.
// The value falls with q = min(r - 1, s) and rises with r, and both steps
// are monotone in floating point, so the bounds of r and s bound it.
inline bool tukey_pinned_at_or_above(const TukeyCounts& c, std::size_t remaining,
                                     std::size_t n, double t) {
  const double nd = static_cast<double>(n);
  if (tukey_lower(static_cast<double>(c.at_most), nd) < t) return false;
  const double r_hi = static_cast<double>(c.at_most + remaining);
  const double s_hi = static_cast<double>(c.below + remaining);
  return tukey_upper((r_hi - 1.0 < s_hi) ? r_hi - 1.0 : s_hi, nd) >= t;
}

// Projects the rows [b, e) on u and counts them against h without storing
// the projections: p = ((c0 u0 + c1 u1) + c2 u2) + ..., the terms of
// project_row_block in its order, two rows per SSE2 register.
template <int D>
inline void count_rows_fused(const double* col0, Eigen::Index n, const double* u,
                             double h, Eigen::Index b, Eigen::Index e, TukeyCounts& c) {
  Eigen::Index k = b;
#if defined(__SSE2__)
  __m128d uv[D];  // a plain array: std::array would drop the type's alignment attribute
  for (int j = 0; j < D; ++j) uv[j] = _mm_set1_pd(u[j]);
  const __m128d hv = _mm_set1_pd(h);
  PairCounts pairs;
  for (; k + 4 <= e; k += 4) {
    __m128d p0 = _mm_mul_pd(_mm_loadu_pd(col0 + k), uv[0]);
    __m128d p1 = _mm_mul_pd(_mm_loadu_pd(col0 + k + 2), uv[0]);
    for (int j = 1; j < D; ++j) {
      const double* cj = col0 + j * n + k;
      p0 = _mm_add_pd(p0, _mm_mul_pd(_mm_loadu_pd(cj), uv[j]));
      p1 = _mm_add_pd(p1, _mm_mul_pd(_mm_loadu_pd(cj + 2), uv[j]));
    }
    pairs.add(p0, hv);
    pairs.add(p1, hv);
  }
  pairs.add_to(c);
#endif
  for (; k < e; ++k) {
    double p = col0[k] * u[0];
    for (int j = 1; j < D; ++j) p = p + col0[j * n + k] * u[j];
    count_one(p, h, c);
  }
}

// Counts of one direction, or none (false) once they are pinned to a value
// of at least t: such a direction cannot lower the running minimum, so its
// exact value is not needed. A NaN h takes the plain count.
template <int D>
inline bool count_pruned_fixed(const Eigen::MatrixXd& data, const double* u, double h,
                               double t, TukeyCounts& c) {
  const Eigen::Index n = data.rows();
  const auto nn = static_cast<std::size_t>(n);
  constexpr Eigen::Index kBlock = 128;
  for (Eigen::Index b = 0; b < n; b += kBlock) {
    if (tukey_pinned_at_or_above(c, static_cast<std::size_t>(n - b), nn, t)) return false;
    count_rows_fused<D>(data.data(), n, u, h, b, std::min(n, b + kBlock), c);
  }
  return true;
}

inline bool count_pruned_any(const Eigen::MatrixXd& data, const double* u, double h,
                             double t, TukeyCounts& c) {
  const Eigen::Index n = data.rows();
  const auto nn = static_cast<std::size_t>(n);
  constexpr Eigen::Index kBlock = 256;
  std::array<double, kBlock> p;
  for (Eigen::Index b = 0; b < n; b += kBlock) {
    if (tukey_pinned_at_or_above(c, static_cast<std::size_t>(n - b), nn, t)) return false;
    const Eigen::Index e = std::min(n, b + kBlock);
    project_row_block(data.data(), n, data.cols(), u, b, e, p.data());
    count_le_lt(p.data(), e - b, h, c);
  }
  return true;
}

inline bool count_pruned(const Eigen::MatrixXd& data, const double* u, double h, double t,
                         TukeyCounts& c) {
  c = TukeyCounts();
  if (std::isnan(h)) {
    c = count_direction(data, u, h);
    return true;
  }
  switch (data.cols()) {
    case 1:
      return count_pruned_fixed<1>(data, u, h, t, c);
    case 2:
      return count_pruned_fixed<2>(data, u, h, t, c);
    case 3:
      return count_pruned_fixed<3>(data, u, h, t, c);
    case 4:
      return count_pruned_fixed<4>(data, u, h, t, c);
    case 5:
      return count_pruned_fixed<5>(data, u, h, t, c);
    case 6:
      return count_pruned_fixed<6>(data, u, h, t, c);
    case 7:
      return count_pruned_fixed<7>(data, u, h, t, c);
    case 8:
      return count_pruned_fixed<8>(data, u, h, t, c);
    default:
      return count_pruned_any(data, u, h, t, c);
  }
}

// Two columns: the observations in the order of their angle around the
// query point x, so that a direction's counts follow from binary searches.
//
// Along u the code compares p = fl(fl(a u0) + fl(b u1)) with
// h = fl(fl(x0 u0) + fl(x1 u1)). Each differs from its exact value by at
// most 2.0001 * 2^-53 (|a u0| + |b u1|) + 2^-1073, so with M bounding every
// finite coordinate, |p - h| and the exact (y - x).u have the same sign
// unless |(y - x).u| <= w = 1e-15 (M + |x|max) + 1e-318. An observation at
// distance at least rho = 1e9 w from x has |(y - x).u| <= w only within an
// angle of about 1e-9 of the line through x perpendicular to u; the angles
// computed here err by far less than 1e-14. So every such observation whose
// angle lies more than delta = 1e-8 from that line is on the side its angle
// says, and all the others are counted directly along each direction: those
// near the line, those within rho of x (copies of x among them) and those
// with a non-finite coordinate.
struct PlanarOrder {
  std::vector<double> keys;          // m angles ascending, then the same + 2 pi
  std::vector<Eigen::Index> rows;    // the m observations in angle order
  std::vector<Eigen::Index> direct;  // observations counted along every direction
  bool usable = false;
};

constexpr double kPi = 3.14159265358979323846;
constexpr double kPlanarDelta = 1e-8;

inline PlanarOrder planar_order(const Eigen::MatrixXd& data, const Eigen::VectorXd& x) {
  PlanarOrder o;
  if (data.cols() != 2 || !std::isfinite(x[0]) || !std::isfinite(x[1])) return o;
  const Eigen::Index n = data.rows();
  const double* c0 = data.data();
  const double* c1 = c0 + n;
  double scale = std::max(std::fabs(x[0]), std::fabs(x[1]));
  for (Eigen::Index k = 0; k < n; ++k) {
    if (std::isfinite(c0[k]) && std::isfinite(c1[k]))
      scale = std::max(scale, std::max(std::fabs(c0[k]), std::fabs(c1[k])));
  }
  // Keep far from overflow; such data take the direct count.
  if (!(scale <= 1e150)) return o;
  const double w = 1e-15 * 2.0 * scale + 1e-318;
  const double rho = 1e9 * w;
  std::vector<std::pair<double, Eigen::Index>> keyed;
  keyed.reserve(static_cast<std::size_t>(n));
  for (Eigen::Index k = 0; k < n; ++k) {
    const double a = c0[k] - x[0];
    const double b = c1[k] - x[1];
    if (!std::isfinite(a) || !std::isfinite(b) ||
        std::max(std::fabs(a), std::fabs(b)) < 2.0 * rho) {
      o.direct.push_back(k);
    } else {
      keyed.emplace_back(std::atan2(b, a), k);
    }
  }
  // Many observations counted directly leave little to gain.
  if (o.direct.size() * 2 > static_cast<std::size_t>(n)) return o;
  std::sort(keyed.begin(), keyed.end());
  const std::size_t m = keyed.size();
  o.keys.resize(2 * m);
  o.rows.resize(m);
  for (std::size_t i = 0; i < m; ++i) {
    o.keys[i] = keyed[i].first;
    o.keys[i + m] = keyed[i].first + 2.0 * kPi;
    o.rows[i] = keyed[i].second;
  }
  o.usable = true;
  return o;
}

inline TukeyCounts count_planar(const PlanarOrder& o, const Eigen::MatrixXd& data,
                                const double* u, double h) {
  const Eigen::Index n = data.rows();
  const double* c0 = data.data();
  const double* c1 = c0 + n;
  const double u0 = u[0];
  const double u1 = u[1];
  TukeyCounts c;
  auto direct = [&](Eigen::Index k) { count_one(c0[k] * u0 + c1[k] * u1, h, c); };
  for (const Eigen::Index k : o.direct) direct(k);
  const auto m = static_cast<std::ptrdiff_t>(o.rows.size());
  if (m == 0) return c;
  // (y - x).u > 0 for the angles in (b1, b1 + pi), < 0 in (b1 + pi, b1 + 2 pi).
  double b1 = std::atan2(u1, u0) - kPi / 2.0;
  if (b1 - kPlanarDelta < -kPi) b1 += 2.0 * kPi;
  const double* keys = o.keys.data();
  // The m positions from the first angle at least b1 - delta hold every
  // observation once, in ascending angle.
  const std::ptrdiff_t first =
      std::lower_bound(keys, keys + 2 * m, b1 - kPlanarDelta) - keys;
  const std::ptrdiff_t last = first + m;
  auto from = [&](std::ptrdiff_t at, double angle) {
    return std::lower_bound(keys + at, keys + last, angle) - keys;
  };
  const std::ptrdiff_t above = from(first, b1 + kPlanarDelta);
  const std::ptrdiff_t line = from(above, b1 + kPi - kPlanarDelta);
  const std::ptrdiff_t below = from(line, b1 + kPi + kPlanarDelta);
  const std::ptrdiff_t wrap = from(below, b1 + 2.0 * kPi - kPlanarDelta);
  auto direct_range = [&](std::ptrdiff_t i, std::ptrdiff_t j) {
    for (; i < j; ++i) direct(o.rows[static_cast<std::size_t>(i < m ? i : i - m)]);
  };
  direct_range(first, above);
  direct_range(line, below);
  direct_range(wrap, last);
  const auto strictly_below = static_cast<std::size_t>(wrap - below);
  c.at_most += strictly_below;
  c.below += strictly_below;
  return c;
}

}  // namespace varnex

#endif  // VARNEX_TUKEY_KERNEL_H
