// The outlyingness of one direction of the projection depth: selection of
// the median and the MAD of the projections.
#ifndef VARNEX_PROJECTION_KERNEL_H
#define VARNEX_PROJECTION_KERNEL_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "constants.h"
#include "projections.h"

namespace varnex {

inline bool has_nan(const std::vector<double>& v) {
  bool any = false;
  for (const double e : v) any |= (e != e);
  return any;
}

// Moves the k-th smallest of a[0 .. n) (0-based, no NaN) to a[k], with every
// element before it no larger and every element after it no smaller, and
// returns it. A quickselect whose partition swaps without branching: on
// projections in no particular order the comparisons of std::nth_element
// mispredict about half the time, which made it three times slower. Runs of
// equal values are split off so that ties cannot stall it, and a window that
// shrinks too slowly is finished by std::nth_element, which bounds the worst
// case.
inline double select_kth(double* a, std::ptrdiff_t n, std::ptrdiff_t k) {
  std::ptrdiff_t lo = 0;
  std::ptrdiff_t hi = n - 1;
  int rounds_left = 16;
  for (std::ptrdiff_t m = n; m > 1; m >>= 1) rounds_left += 2;
  while (hi - lo > 24) {
    if (--rounds_left < 0) {
      std::nth_element(a + lo, a + k, a + hi + 1);
      return a[k];
    }
    // Median of a[lo], a[mid], a[hi] as the pivot, placed at a[hi].
    const std::ptrdiff_t mid = lo + (hi - lo) / 2;
    if (a[mid] < a[lo]) std::swap(a[mid], a[lo]);
    if (a[hi] < a[lo]) std::swap(a[hi], a[lo]);
    if (a[mid] < a[hi]) std::swap(a[mid], a[hi]);
    const double pivot = a[hi];
    // [lo, i) < pivot <= [i, hi).
    std::ptrdiff_t i = lo;
    for (std::ptrdiff_t j = lo; j < hi; ++j) {
      const double v = a[j];
      a[j] = a[i];
      a[i] = v;
      i += (v < pivot);
    }
    std::swap(a[i], a[hi]);
    if (k == i) return a[k];
    if (k < i) {
      hi = i - 1;
    } else if (i > lo) {
      lo = i + 1;
    } else {
      // The pivot is the smallest value left: gather its copies in front.
      std::ptrdiff_t e = lo + 1;
      for (std::ptrdiff_t j = lo + 1; j <= hi; ++j) {
        const double v = a[j];
        a[j] = a[e];
        a[e] = v;
        e += (v == pivot);
      }
      if (k < e) return pivot;
      lo = e;
    }
  }
  for (std::ptrdiff_t i = lo + 1; i <= hi; ++i) {
    const double v = a[i];
    std::ptrdiff_t j = i;
    for (; j > lo && v < a[j - 1]; --j) a[j] = a[j - 1];
    a[j] = v;
  }
  return a[k];
}

// Median of v (reordered in place): the middle element of its ascending
// order, or the mean of the two middle elements for an even length, NaN
// ranking after every number. Selection finds the same elements as a full
// sort.
inline double median_in_place(std::vector<double>& v) {
  const std::size_t n = v.size();
  const auto half = static_cast<std::ptrdiff_t>(n / 2);
  const auto mid = v.begin() + half;
  if (has_nan(v)) {  // rare: the ordering that puts NaN last
    std::nth_element(v.begin(), mid, v.end(), nan_last_less);
    const double upper = *mid;
    if (n % 2 == 1) return upper;
    return (*std::max_element(v.begin(), mid, nan_last_less) + upper) * 0.5;
  }
  const double upper = select_kth(v.data(), static_cast<std::ptrdiff_t>(n), half);
  if (n % 2 == 1) return upper;
  // The lower middle element is the largest of those before the upper one.
  double lower = v[0];
  for (std::ptrdiff_t i = 1; i < half; ++i) lower = (v[i] > lower) ? v[i] : lower;
  return (lower + upper) * 0.5;
}

// Whether the MAD of the projections p (median med) is at least t, in the
// order that puts NaN last, decided by one count instead of a selection:
// for odd n the MAD is the deviation of rank n / 2 (from 0), at least t when
// at most n / 2 deviations are below t; for even n it is the mean of the
// deviations of ranks n / 2 - 1 and n / 2, at least t when both are, that
// is when at most n / 2 - 1 are below t (the rounded mean of two values at
// least t is at least t). The deviations are formed as the MAD forms them.
inline bool mad_at_least(const std::vector<double>& p, double med, double t) {
  const std::size_t n = p.size();
  const std::size_t allowed = (n % 2 == 1) ? n / 2 : n / 2 - 1;
  std::size_t below = 0;
  constexpr std::size_t kBlock = 256;
  for (std::size_t b = 0; b < n; b += kBlock) {
    const std::size_t e = std::min(n, b + kBlock);
    for (std::size_t k = b; k < e; ++k) below += (std::fabs(p[k] - med) < t) ? 1u : 0u;
    if (below > allowed) return false;
  }
  return true;
}

// Outlyingness |h - med| / MAD of the projections p (reordered) against h,
// or none (false) when the direction is skipped (MAD below 1e-10) or cannot
// exceed `floor`: with c = |h - med|, c / MAD rounds to at most floor once
// MAD >= t for a t of at least c / floor, so one count against t settles
// most directions without the second selection. A c of 0 or NaN gives an
// outlyingness of 0 or NaN, which never exceeds floor >= 0.
inline bool projection_outlyingness(std::vector<double>& p, std::vector<double>& dev,
                                    double h, double floor, double& o) {
  const std::size_t n = p.size();
  const double med = median_in_place(p);
  const double c = std::fabs(h - med);
  if (!(c > 0.0)) return false;
  if (floor > 0.0) {
    // c / floor rounded, raised by far more than its rounding error, plus an
    // absolute term for a quotient in the subnormal range.
    const double t = (c / floor) * (1.0 + 1e-12) + 1e-300;
    if (mad_at_least(p, med, t)) return false;
  }
  for (std::size_t k = 0; k < n; ++k) dev[k] = std::fabs(p[k] - med);
  const double mad = median_in_place(dev);
  if (mad < kZero) return false;
  o = c / mad;
  return true;
}

}  // namespace varnex

#endif  // VARNEX_PROJECTION_KERNEL_H
