// The seeding chain of the query points and random unit directions.
#ifndef VARNEX_DIRECTIONS_H
#define VARNEX_DIRECTIONS_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "constants.h"
#include "eigen_config.h"

namespace varnex {

// Seeding chain (all modulo 2^32, in unsigned arithmetic: signed overflow is
// undefined behaviour).

// Seed of query point i: seed + 10000 * i.
inline std::uint32_t point_seed(int seed, std::size_t i) {
  return static_cast<std::uint32_t>(seed) +
         static_cast<std::uint32_t>(10000u * static_cast<std::uint32_t>(i));
}

// Uniform double in [0, 1) from two consecutive 32-bit outputs.
template <class Engine>
inline double uniform01(Engine& stream) {
  const double a = static_cast<double>(stream());
  const double b = static_cast<double>(stream());
  // a + b * 2^32 rounded once to double, then scaled by 2^-64 (exact).
  double u = (a + b * 0x1p32) * 0x1p-64;
  if (u == 1.0) u = 0x1.fffffffffffffp-1;  // largest double below 1
  return u;
}

// Random unit direction of dimension d >= 1, written into v[0..d-1].
// Normals come from Marsaglia's polar method; the spare value of a pair is
// cached only for this call.
template <class Engine>
inline void random_unit_vector_into(double* v, int d, Engine& stream) {
  bool has_spare = false;
  double spare = 0.0;
  for (int i = 0; i < d; ++i) {
    if (has_spare) {
      v[i] = spare;
      has_spare = false;
      continue;
    }
    double p, q, s;
    do {
      const double u1 = uniform01(stream);
      const double u2 = uniform01(stream);
      p = 2.0 * u1 - 1.0;
      q = 2.0 * u2 - 1.0;
      s = p * p + q * q;
    } while (!(s <= 1.0 && s != 0.0));
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    spare = p * f;
    has_spare = true;
    v[i] = q * f;
  }
  double ss = 0.0;
  for (int i = 0; i < d; ++i) ss += v[i] * v[i];
  const double norm = std::sqrt(ss);
  if (norm < kZero) {
    v[0] = 1.0;
    return;
  }
  for (int i = 0; i < d; ++i) v[i] = v[i] / norm;
}

template <class Engine>
inline Eigen::VectorXd random_unit_vector(int d, Engine& stream) {
  Eigen::VectorXd v(d);
  if (d > 0) random_unit_vector_into(v.data(), d, stream);
  return v;
}

}  // namespace varnex

#endif  // VARNEX_DIRECTIONS_H
