// Seeding word kM of MT19937 for many consecutive seeds, in vector lanes.
#ifndef VARNEX_SEEDING_LANES_H
#define VARNEX_SEEDING_LANES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mt19937.h"

namespace varnex {

// Seeding word kM for many consecutive seeds at once.
//
// The recurrence is a chain of kM dependent steps per seed, so one seed at a
// time leaves the processor waiting on each multiplication. Consecutive
// seeds are independent lanes: computed side by side in vector registers,
// the multiplications of many lanes overlap. Each lane gives exactly the
// word the scalar recurrence gives, so the choice of path changes no result.
namespace seeding_detail {

#if defined(__GNUC__) || defined(__clang__)
#define VARNEX_VECTOR_SEEDING 1
typedef std::uint32_t U32x4 __attribute__((vector_size(16)));
typedef std::uint32_t U32x8 __attribute__((vector_size(32)));

// kVecs vectors of lanes, in registers through all kM steps.
template <class V, int kVecs>
__attribute__((always_inline)) inline void words_m_group(std::uint32_t first,
                                                         std::uint32_t* out) {
  constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(std::uint32_t));
  V x[kVecs];
  for (int v = 0; v < kVecs; ++v)
    for (int l = 0; l < kLanes; ++l)
      x[v][l] = first + static_cast<std::uint32_t>(v * kLanes + l);
  for (int k = 1; k <= Mt19937::kM; ++k) {
    const std::uint32_t add = static_cast<std::uint32_t>(k);
    for (int v = 0; v < kVecs; ++v) x[v] = (x[v] ^ (x[v] >> 30)) * 1812433253u + add;
  }
  std::memcpy(out, x, sizeof(x));
}

// Lanes in groups of kVecs vectors, then single vectors for the rest; the
// last vector may compute lanes beyond `count`, which are not stored.
template <class V, int kVecs>
__attribute__((always_inline)) inline void words_m_lanes(std::uint32_t first, int count,
                                                         std::uint32_t* out) {
  constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(std::uint32_t));
  int done = 0;
  for (; done + kVecs * kLanes <= count; done += kVecs * kLanes)
    words_m_group<V, kVecs>(first + static_cast<std::uint32_t>(done), out + done);
  for (; done < count; done += kLanes) {
    std::uint32_t tmp[kLanes];
    words_m_group<V, 1>(first + static_cast<std::uint32_t>(done), tmp);
    const int keep = count - done < kLanes ? count - done : kLanes;
    std::memcpy(out + done, tmp, sizeof(std::uint32_t) * static_cast<std::size_t>(keep));
  }
}

// 16-byte vectors: SSE2 on x86-64, NEON on 64-bit ARM, or what the compiler
// makes of them elsewhere.
inline void words_m_portable(std::uint32_t first, int count, std::uint32_t* out) {
  words_m_lanes<U32x4, 8>(first, count, out);
}

#if defined(__x86_64__) || defined(__i386__)
#define VARNEX_AVX2_SEEDING 1
__attribute__((target("avx2"))) inline void words_m_avx2(std::uint32_t first, int count,
                                                         std::uint32_t* out) {
  words_m_lanes<U32x8, 8>(first, count, out);
}

inline bool have_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#endif
#endif  // vector extensions

}  // namespace seeding_detail

// How seeding_words_m computes: `fastest` picks at run time; the others
// serve the checks that every path gives the same words.
enum class SeedingPath { fastest, scalar, portable, avx2 };

// Whether `path` can run here (the scalar path always can).
inline bool seeding_path_available(SeedingPath path) {
  switch (path) {
    case SeedingPath::portable:
#if defined(VARNEX_VECTOR_SEEDING)
      return true;
#else
      return false;
#endif
    case SeedingPath::avx2:
#if defined(VARNEX_AVX2_SEEDING)
      return seeding_detail::have_avx2();
#else
      return false;
#endif
    default:
      return true;
  }
}

// out[l] = seeding word kM of seed first + l (mod 2^32), for l in [0, count).
// A path that cannot run here falls back to one that can.
inline void seeding_words_m(std::uint32_t first, int count, std::uint32_t* out,
                            SeedingPath path = SeedingPath::fastest) {
  if (path == SeedingPath::fastest || path == SeedingPath::avx2) {
#if defined(VARNEX_AVX2_SEEDING)
    if (seeding_detail::have_avx2()) {
      seeding_detail::words_m_avx2(first, count, out);
      return;
    }
#endif
    path = SeedingPath::portable;
  }
  if (path == SeedingPath::portable) {
#if defined(VARNEX_VECTOR_SEEDING)
    seeding_detail::words_m_portable(first, count, out);
    return;
#endif
  }
  for (int l = 0; l < count; ++l)
    out[l] = Mt19937::seeding_word_m(first + static_cast<std::uint32_t>(l));
}

}  // namespace varnex

#endif  // VARNEX_SEEDING_LANES_H
