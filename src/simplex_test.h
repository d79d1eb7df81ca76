// Whether a point lies in the closed simplex of d + 1 observations.
#ifndef VARNEX_SIMPLEX_TEST_H
#define VARNEX_SIMPLEX_TEST_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "eigen_config.h"

namespace varnex {

// Answer of the QR test below when rounding cannot change it, found with
// Cramer's rule (d = 2, 3) or Gaussian elimination (d = 4 .. 8) and error
// bounds; 1 inside, 0 outside, -1 when the point is too near a face, the
// simplex too near degenerate or the numbers too extreme to decide this way.
//
// Why the QR test then gives the same answer: Householder QR is backward
// stable, so its weights solve (T + E) w = r + f with |E| <= eps |T|_F and
// |f| <= eps |r|, eps (a small multiple of d^2 2^-53) far below kQrError for
// d <= 8. With K >= |T|_F |T^-1|_2 at most kMaxCond (K = |T|_F^d / |det T|
// bounds it, as the product of the singular values is |det T|), every
// diagonal entry of its R is at least sigma_min(T) - eps |T|_F >
// d * 2^-52 * |T|_F, so it finds full rank, and its weights lie within
// |T^-1| kQrError (|r| + |T|_F |w|) / (1 - K kQrError) of the exact ones.
// Cramer's rule and elimination give the exact weights to within their own
// rounding bounds. When the box around the weights and their sum stays clear
// of 0 and 1, both tests answer alike.
class CertifiedTest {
 public:
  static constexpr int kMaxDim = 8;

  static int answer(int d, const double* T, const double* r) {
    switch (d) {
      case 2:
        return decide2(T, r);
      case 3:
        return decide3(T, r);
      case 4:
        return eliminate<4>(T, r);
      case 5:
        return eliminate<5>(T, r);
      case 6:
        return eliminate<6>(T, r);
      case 7:
        return eliminate<7>(T, r);
      case 8:
        return eliminate<8>(T, r);
      default:
        return -1;
    }
  }

 private:
  static constexpr double kU = 0x1p-53;       // unit roundoff
  static constexpr double kQrError = 1e-12;   // backward error of the QR solve
  static constexpr double kDetError = 1e-14;  // rounding of a 2x2 or 3x3 determinant
  static constexpr double kMaxCond = 1e10;    // of T, through K
  static constexpr double kTiny = 1e-290;     // absolute slack for underflow
  static constexpr double kMin = 1e-50,
                          kMax = 1e50;  // scale kept clear of under/overflow

  struct Det {
    double value, bound;  // bound: sum of the absolute values of the terms
  };

  static Det det2(double a, double b, double c, double e) {  // | a b ; c e |
    return {a * e - b * c, std::fabs(a * e) + std::fabs(b * c)};
  }

  // Columns x, y, z.
  static Det det3(const double* x, const double* y, const double* z) {
    const double m0 = y[1] * z[2] - y[2] * z[1];
    const double m1 = x[1] * z[2] - x[2] * z[1];
    const double m2 = x[1] * y[2] - x[2] * y[1];
    const double p0 = std::fabs(y[1] * z[2]) + std::fabs(y[2] * z[1]);
    const double p1 = std::fabs(x[1] * z[2]) + std::fabs(x[2] * z[1]);
    const double p2 = std::fabs(x[1] * y[2]) + std::fabs(x[2] * y[1]);
    return {x[0] * m0 - y[0] * m1 + z[0] * m2,
            std::fabs(x[0]) * p0 + std::fabs(y[0]) * p1 + std::fabs(z[0]) * p2};
  }

  static int decide2(const double* T, const double* r) {
    const Det D = det2(T[0], T[2], T[1], T[3]);
    const Det N[2] = {det2(r[0], T[2], r[1], T[3]), det2(T[0], r[0], T[1], r[1])};
    double t2 = 0.0;
    for (int k = 0; k < 4; ++k) t2 += T[k] * T[k];
    return decide(2, D, N, t2, r[0] * r[0] + r[1] * r[1]);
  }

  static int decide3(const double* T, const double* r) {
    const double* c0 = T;
    const double* c1 = T + 3;
    const double* c2 = T + 6;
    const Det D = det3(c0, c1, c2);
    const Det N[3] = {det3(r, c1, c2), det3(c0, r, c2), det3(c0, c1, r)};
    double t2 = 0.0;
    for (int k = 0; k < 9; ++k) t2 += T[k] * T[k];
    return decide(3, D, N, t2, r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  }

  // D = det T, N[i] = det of T with column i replaced by r, t2 = |T|_F^2,
  // r2 = |r|^2.
  static int decide(int d, const Det& D, const Det* N, double t2, double r2) {
    const double tF = std::sqrt(t2);
    const double rn = std::sqrt(r2);
    // Also false for NaN: every comparison with NaN fails.
    if (!(tF >= kMin && tF <= kMax && rn <= kMax)) return -1;
    const double eD = kDetError * D.bound + kTiny;
    const double absD = std::fabs(D.value);
    if (!(absD > 2.0 * eD)) return -1;
    const double Dlo = absD - eD;
    double tFd1 = tF;  // |T|_F^(d-1)
    for (int k = 2; k < d; ++k) tFd1 *= tF;
    const double inv_norm = tFd1 / Dlo;  // bounds |T^-1|_2
    const double K = inv_norm * tF;
    if (!(K <= kMaxCond)) return -1;
    double w[3], ew[3];
    for (int i = 0; i < d; ++i) {
      if (!std::isfinite(N[i].value) || !std::isfinite(N[i].bound)) return -1;
      w[i] = N[i].value / D.value;
      const double eN = kDetError * N[i].bound + kTiny;
      ew[i] = 2.0 * ((eN + std::fabs(w[i]) * eD) / Dlo + kU * std::fabs(w[i])) + kTiny;
    }
    return decide_weights(d, w, ew, inv_norm, K, tF, rn);
  }

  // Weights w within ew[i] of the exact solution of T w = r, inv_norm >=
  // |T^-1|_2, K = inv_norm |T|_F <= kMaxCond, tF = |T|_F, rn = |r|.
  static int decide_weights(int d, const double* w, const double* ew, double inv_norm,
                            double K, double tF, double rn) {
    double wsum = 0.0, wabs = 0.0, ewsum = 0.0;
    for (int i = 0; i < d; ++i) {
      wsum += w[i];
      wabs += std::fabs(w[i]) + ew[i];
    }
    const double eqr =
        2.0 * inv_norm * kQrError * (rn + tF * wabs) / (1.0 - K * kQrError);
    if (!std::isfinite(eqr)) return -1;
    bool all_clear = true;
    for (int i = 0; i < d; ++i) {
      const double e = ew[i] + eqr;
      ewsum += e;
      if (w[i] + e < 0.0)
        return 0;  // certainly negative: the walk stops there or earlier
      if (!(w[i] - e > 0.0)) all_clear = false;
    }
    if (!all_clear) return -1;
    // The sum: the bounds above, its own rounding here and in the QR test.
    const double esum = ewsum + 4.0 * d * kU * (wabs + d * eqr) + kTiny;
    if (wsum + esum < 1.0) return 1;
    if (wsum - esum > 1.0) return 0;
    return -1;
  }

  // Gaussian elimination with partial pivoting, P T = L U, and the weights
  // by substitution. Their rounding: L and U are the exact factors of
  // P (T + dT) and the weights the exact solution of (T + dT') w = r, with
  // |dT|, |dT'| <= gamma(3D) |L| |U| elementwise, so both in 2-norm below
  // e = gamma(3D) |L|_F |U|_F. The determinant of T + dT is the product of
  // the pivots up to sign; that of T differs by at most
  // D e (|T|_F + e)^(D-1). Everything is taken relative to s = |T|_F, which
  // keeps the products of D pivots clear of under- and overflow.
  template <int D>
  static int eliminate(const double* T, const double* r) {
    double a[D][D];  // a[row][col], rows swapped in place
    double b[D];
    double t2 = 0.0, r2 = 0.0;
    for (int j = 0; j < D; ++j) {
      for (int i = 0; i < D; ++i) {
        const double v = T[j * D + i];
        a[i][j] = v;
        t2 += v * v;
      }
      b[j] = r[j];
      r2 += r[j] * r[j];
    }
    const double s = std::sqrt(t2);
    const double rn = std::sqrt(r2);
    if (!(s >= kMin && s <= kMax && rn <= kMax)) return -1;
    double l2 = D;  // |L|_F^2: unit diagonal plus the multipliers
    double u2 = 0.0;
    double det = 1.0;  // product of |pivot| / s
    for (int k = 0; k < D; ++k) {
      int p = k;
      for (int i = k + 1; i < D; ++i)
        if (std::fabs(a[i][k]) > std::fabs(a[p][k])) p = i;
      if (p != k) {
        for (int j = k; j < D; ++j) std::swap(a[k][j], a[p][j]);
        std::swap(b[k], b[p]);
      }
      const double pivot = a[k][k];
      if (pivot == 0.0) return -1;
      det *= std::fabs(pivot) / s;
      for (int j = k; j < D; ++j) u2 += a[k][j] * a[k][j];
      for (int i = k + 1; i < D; ++i) {
        const double m = a[i][k] / pivot;
        l2 += m * m;
        for (int j = k + 1; j < D; ++j) a[i][j] -= m * a[k][j];
        b[i] -= m * b[k];
      }
    }
    double w[D];
    double w1 = 0.0;  // |w|_1 >= |w|_2
    for (int i = D - 1; i >= 0; --i) {
      double v = b[i];
      for (int j = i + 1; j < D; ++j) v -= a[i][j] * w[j];
      w[i] = v / a[i][i];
      w1 += std::fabs(w[i]);
    }
    if (!std::isfinite(w1) || !std::isfinite(u2)) return -1;
    // Bounds, each inflated well beyond the rounding of its own formula.
    constexpr double kGamma = 2.0 * 3 * D * kU;
    const double tau = 1.0 + 2.0 * (D * D + 2) * kU;                // |T|_F / s at most
    const double eps = kGamma * std::sqrt(l2) * std::sqrt(u2) / s;  // e / s
    double grow = tau + eps;  // (|T|_F + e)^(D-1) / s^(D-1)
    double tau_d1 = tau;      // (|T|_F / s)^(D-1)
    for (int k = 2; k < D; ++k) {
      grow *= tau + eps;
      tau_d1 *= tau;
    }
    const double det_lo = det * (1.0 - 4.0 * D * kU) - 2.0 * D * eps * grow;
    if (!(det_lo > 0.0)) return -1;
    const double inv_norm = (1.0 + 4.0 * D * kU) * tau_d1 / (det_lo * s);
    const double tF = tau * s;
    const double K = inv_norm * tF;
    if (!(K <= kMaxCond)) return -1;
    const double e_w = 2.0 * inv_norm * eps * s * w1 + kTiny;
    double ew[D];
    for (int i = 0; i < D; ++i) ew[i] = e_w;
    return decide_weights(D, w, ew, inv_norm, K, tF, rn);
  }
};

// The answer in exact arithmetic, for the points the QR test leaves to the
// rounding of its solution: on a face, or within rounding of one. Where the
// coordinates lie on a coarse grid (integer or tied data, typically) every
// difference, product and quotient of a fraction-free elimination can be
// carried out exactly in doubles; each is checked to be exact (its rounding
// error, found with fma or Knuth's two-sum, is zero), and the first that is
// not gives up. The weights of x are then signed ratios of determinants:
// weight k of vertex k is det(T with column k replaced by x - v_0) / det T
// and that of v_0 is det(v_1 - x, ..., v_d - x) / det T. 1 inside, 0
// outside, -1 when an operation rounds or T is singular (degeneracy is the
// QR test's to decide, as for every other point).
class ExactTest {
 public:
  static constexpr int kMaxDim = CertifiedTest::kMaxDim;

  // Vertex k of the simplex, coordinate j, is V(k, j). On an answer of 1,
  // `full_rank` tells whether T is certainly far enough from singular for
  // the QR test to find full rank (else the caller asks it).
  template <class Vertices>
  static int answer(int d, const Vertices& V, const double* x, bool& full_rank) {
    double t[kMaxDim][kMaxDim];  // t[row][col], T
    double r[kMaxDim];
    for (int j = 0; j < d; ++j) {
      for (int k = 1; k <= d; ++k)
        if (!difference(V(k, j), V(0, j), t[j][k - 1])) return -1;
      if (!difference(x[j], V(0, j), r[j])) return -1;
    }
    return small_integers(d, t, r) ? decide<false>(d, t, r, full_rank)
                                   : decide<true>(d, t, r, full_rank);
  }

 private:
  // The signs of the weights from T = t and x - v_0 = r, exact. `kChecked`:
  // check every step for rounding (false only where none can occur).
  template <bool kChecked>
  static int decide(int d, const double (&t)[kMaxDim][kMaxDim], const double* r,
                    bool& full_rank) {
    double a[kMaxDim][kMaxDim];
    int sign_det = 0;
    double abs_det = 0.0;
    if (!det_sign<kChecked>(d, t, sign_det, &abs_det) || sign_det == 0) return -1;
    // |T|_F^d / |det T| bounds the condition of T, and at most kMaxCond the
    // QR test finds full rank (the argument of the certified test); |T|_F
    // rounded up, and a factor 2 to spare.
    double t2 = 0.0;
    for (int j = 0; j < d; ++j)
      for (int k = 0; k < d; ++k) t2 += t[j][k] * t[j][k];
    const double tF = std::sqrt(t2) * (1.0 + 0x1p-40);
    double tFd = 1.0;
    for (int k = 0; k < d; ++k) tFd *= tF;
    full_rank = tF >= kMinScale && tF <= kMaxScale && tFd <= 0.5 * kMaxCond * abs_det;
    for (int i = 0; i < d; ++i) {  // vertices 1..d
      for (int j = 0; j < d; ++j)
        for (int k = 0; k < d; ++k) a[j][k] = k == i ? r[j] : t[j][k];
      int s = 0;
      if (!det_sign<kChecked>(d, a, s)) return -1;
      if (s == -sign_det) return 0;
    }
    for (int j = 0; j < d; ++j)  // vertex 0: columns v_k - x = t_k - r
      for (int k = 0; k < d; ++k)
        if (!difference(t[j][k], r[j], a[j][k])) return -1;
    int s0 = 0;
    if (!det_sign<kChecked>(d, a, s0)) return -1;
    return s0 == -sign_det ? 0 : 1;
  }

  // Whether t and r hold integers small enough that no step of decide()
  // can round. The matrices it forms have columns t_k, r or t_k - r in
  // place k, each of norm at most |t_k| + |r|; so by Hadamard's inequality
  // every minor, and every entry of the elimination, is an integer of at
  // most B = prod max(1, |t_k| + |r|). With B^2 <= 2^52 the products of two
  // entries, their differences and the quotients (integers) are exact.
  static bool small_integers(int d, const double (&t)[kMaxDim][kMaxDim],
                             const double* r) {
    double r2 = 0.0;
    for (int j = 0; j < d; ++j) r2 += r[j] * r[j];
    double bound = 1.0;  // B^2 at most, with room for its own rounding
    for (int k = 0; k < d; ++k) {
      double c2 = 0.0;
      for (int j = 0; j < d; ++j) c2 += t[j][k] * t[j][k];
      bound *= std::max(1.0, 2.0 * (c2 + r2));
    }
    if (!(bound <= 0x1p51)) return false;  // also NaN
    auto whole = [](double v) {            // |v| < 2^26 here
      return static_cast<double>(static_cast<std::int64_t>(v)) == v;
    };
    for (int j = 0; j < d; ++j) {
      if (!whole(r[j])) return false;
      for (int k = 0; k < d; ++k)
        if (!whole(t[j][k])) return false;
    }
    return true;
  }

  // Magnitudes kept clear of overflow and of the subnormal range, where a
  // rounding error could itself round to zero.
  static constexpr double kLow = 1e-250, kHigh = 1e250;
  // Those of the certified test for the rank of the QR test.
  static constexpr double kMaxCond = 1e10, kMinScale = 1e-50, kMaxScale = 1e50;

  static bool in_range(double v) {
    const double m = std::fabs(v);
    return v == 0.0 || (m >= kLow && m <= kHigh);
  }

  // out = a - b when that is exact.
  static bool difference(double a, double b, double& out) {
    if (!in_range(a) || !in_range(b)) return false;  // also NaN, infinite
    const double s = a - b;
    const double bv = s - a;  // two-sum of a and -b
    const double err = (a - (s - bv)) + (-b - bv);
    if (err != 0.0 || !in_range(s)) return false;
    out = s;
    return true;
  }

  static bool product(double a, double b, double& out) {
    const double p = a * b;
    if (!in_range(p) || std::fma(a, b, -p) != 0.0) return false;
    if (p == 0.0 && a != 0.0 && b != 0.0) return false;
    out = p;
    return true;
  }

  // Sign of det a (-1, 0 or 1) by Bareiss's fraction-free elimination on a
  // copy; false when a checked step is not exact.
  template <bool kChecked>
  static bool det_sign(int d, const double (&src)[kMaxDim][kMaxDim], int& sign,
                       double* magnitude = nullptr) {
    double a[kMaxDim][kMaxDim];
    for (int i = 0; i < d; ++i)
      for (int j = 0; j < d; ++j) a[i][j] = src[i][j];
    int flips = 1;
    double prev = 1.0;
    for (int k = 0; k < d; ++k) {
      if (a[k][k] == 0.0) {
        int p = k + 1;
        while (p < d && a[p][k] == 0.0) ++p;
        if (p == d) {  // a zero column below the pivots: singular
          sign = 0;
          return true;
        }
        for (int j = k; j < d; ++j) std::swap(a[k][j], a[p][j]);
        flips = -flips;
      }
      for (int i = k + 1; i < d; ++i) {
        for (int j = k + 1; j < d; ++j) {
          if (!kChecked) {
            a[i][j] = (a[k][k] * a[i][j] - a[i][k] * a[k][j]) / prev;
            continue;
          }
          double p1, p2, num;
          if (!product(a[k][k], a[i][j], p1) || !product(a[i][k], a[k][j], p2) ||
              !difference(p1, p2, num))
            return false;
          const double q = num / prev;  // exact in exact arithmetic
          if (!in_range(q) || std::fma(q, prev, -num) != 0.0) return false;
          a[i][j] = q;
        }
      }
      prev = a[k][k];
    }
    const double det = a[d - 1][d - 1];
    sign = det > 0.0 ? flips : det < 0.0 ? -flips : 0;
    if (magnitude != nullptr) *magnitude = std::fabs(det);
    return true;
  }
};

// Tests points against simplices of dimension d. The decomposition and the
// working vectors are allocated once and reused for every simplex; what a
// QR test still allocates is Eigen's own temporary inside the factorisation
// (one per Householder step after the first).
class SimplexTester {
 public:
  // `shortcut` = false always runs the QR test (for checks of the shortcuts).
  explicit SimplexTester(int d, bool shortcut = true)
      : d_(d), shortcut_(shortcut), T_(d, d), r_(d), c_(d), lambda_(d), qr_(d, d) {}

  // True when the first d elements of x lie in the closed simplex whose
  // vertices are rows 0..d of S.
  bool contains(const Eigen::MatrixXd& S, const Eigen::VectorXd& x) {
    for (int k = 1; k <= d_; ++k)
      for (int j = 0; j < d_; ++j) T_(j, k - 1) = S(k, j) - S(0, j);
    for (int j = 0; j < d_; ++j) r_[j] = x[j] - S(0, j);
    if (solve_and_test([&S](int k, int j) { return S(k, j); }, x)) return true;
    if (settled_) return false;
    for (int k = 0; k <= d_; ++k)
      if (equals_vertex(S, k, x)) return full_rank();
    return false;
  }

  // The same test for the simplex whose vertices are rows idx[0..d] of data,
  // read in place: the differences are those contains() forms from a copy.
  bool contains_rows(const Eigen::MatrixXd& data, const int* idx,
                     const Eigen::VectorXd& x) {
    for (int j = 0; j < d_; ++j) {
      const double v0 = data(idx[0], j);
      for (int k = 1; k <= d_; ++k) T_(j, k - 1) = data(idx[k], j) - v0;
      r_[j] = x[j] - v0;
    }
    if (solve_and_test([&data, idx](int k, int j) { return data(idx[k], j); }, x))
      return true;
    if (settled_) return false;
    for (int k = 0; k <= d_; ++k)
      if (equals_vertex(data, idx[k], x)) return full_rank();
    return false;
  }

  // Weights of vertices 1..d from the last QR test of a full-rank simplex.
  const Eigen::VectorXd& weights() const { return lambda_; }

 private:
  // Barycentric weights of vertices 1..d from T lambda = r, by column-pivoting
  // Householder QR. A numerically rank-deficient simplex holds nothing. The
  // weights are compared with 0 and their sum with 1 without tolerance, in
  // index order. Where the shortcuts cannot decide, the exact test answers
  // first when it can: for points on a face, or within rounding of one, the
  // rounding of the weights would decide otherwise; degeneracy stays the
  // QR rank's to decide. Without shortcuts the weights are solved all the
  // same, so that checks can compare them.
  template <class Vertices>
  bool solve_and_test(const Vertices& V, const Eigen::VectorXd& x) {
    factored_ = false;
    settled_ = false;
    if (d_ == 0) return true;  // the empty system: rank 0, weight sum 0
    if (shortcut_) {
      if (d_ == 1) return test_one();
      const int certain = CertifiedTest::answer(d_, T_.data(), r_.data());
      if (certain >= 0) {
        settled_ = true;
        return certain == 1;
      }
    }
    return undecided(V, x);
  }

  // The rest of the test, out of line: rare where the shortcuts work, and
  // kept out of their loop.
  template <class Vertices>
  __attribute__((noinline)) bool undecided(const Vertices& V, const Eigen::VectorXd& x) {
    const bool exact = d_ >= 2 && d_ <= ExactTest::kMaxDim;
    bool sure = false;
    if (shortcut_ && exact) {
      const int e = ExactTest::answer(d_, V, x.data(), sure);
      if (e >= 0) {
        settled_ = true;
        return e == 1 && (sure || full_rank());
      }
    }
    qr_.compute(T_);
    factored_ = true;
    if (qr_.rank() < d_) {
      settled_ = true;
      return false;
    }
    solve_full_rank();
    if (!shortcut_ && exact) {
      const int e = ExactTest::answer(d_, V, x.data(), sure);
      if (e >= 0) {
        settled_ = true;
        return e == 1;
      }
    }
    double sum = 0.0;
    for (int k = 0; k < d_; ++k) {
      if (lambda_[k] < 0) return false;
      sum += lambda_[k];
    }
    return sum <= 1.0;
  }

  // A point at a vertex lies in the closed simplex, but its weights come out
  // of the solve with rounding (a weight of -1e-17, a sum of 1 + 2^-52) and
  // the comparisons above would count it only part of the time. The weights
  // decide every other point. Exact equality, coordinate by coordinate, and
  // finite coordinates only: a NaN or infinite point is at no vertex.
  // Checked only where the rounded QR weights have said no: the certified
  // and exact answers of "outside" hold for the exact weights, and those of
  // a point at a vertex lie on the simplex; a degenerate simplex holds no
  // vertex either.
  bool equals_vertex(const Eigen::MatrixXd& rows, Eigen::Index row,
                     const Eigen::VectorXd& x) const {
    for (int j = 0; j < d_; ++j)
      if (!(rows(row, j) == x[j])) return false;
    for (int j = 0; j < d_; ++j)
      if (!std::isfinite(x[j])) return false;
    return true;
  }

  // Whether the last simplex tested is non-degenerate: the rank of the QR
  // test, factorising only when the shortcuts decided without it.
  bool full_rank() {
    if (d_ == 0) return true;
    if (!factored_) {
      qr_.compute(T_);
      factored_ = true;
    }
    return qr_.rank() == d_;
  }

  // d = 1, operation for operation what the QR test computes: the
  // factorisation of a 1 x 1 matrix is the matrix itself (the reflector is
  // the identity), its rank is 1 when |t| > |t| * 2^-52, and the weight is
  // r / t.
  bool test_one() const {
    const double t = T_(0, 0);
    if (!(std::fabs(t) > std::fabs(t) * Eigen::NumTraits<double>::epsilon()))
      return false;
    const double w = (r_[0] * 1.0) / t;
    if (w < 0) return false;
    return 0.0 + w <= 1.0;
  }

  // lambda_ = qr_.solve(r_), step for step as Eigen's own solve does it, but
  // into preallocated storage: qr_.solve copies the right-hand side into a
  // fresh vector on every call. Full rank means every pivot is nonzero.
  void solve_full_rank() {
    c_ = r_;
    c_.applyOnTheLeft(Eigen::householderSequence(qr_.matrixQR(), qr_.hCoeffs())
                          .setLength(qr_.nonzeroPivots())
                          .transpose());
    qr_.matrixQR()
        .topLeftCorner(d_, d_)
        .template triangularView<Eigen::Upper>()
        .solveInPlace(c_.topRows(d_));
    const auto& cols = qr_.colsPermutation().indices();
    for (int i = 0; i < d_; ++i) lambda_[cols[i]] = c_[i];
  }

  int d_;
  bool shortcut_;
  bool factored_ = false;  // qr_ holds the factorisation of the current T_
  bool settled_ = false;   // the last "outside" is not the rounded weights' alone
  Eigen::MatrixXd T_;
  Eigen::VectorXd r_;
  Eigen::VectorXd c_;
  Eigen::VectorXd lambda_;
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr_;
};

}  // namespace varnex

#endif  // VARNEX_SIMPLEX_TEST_H
