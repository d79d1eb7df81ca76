// Random streams of the Monte Carlo depths: MT19937 with the standard 32-bit
// seeding, and the chunk streams of a batch with the costly part of their
// seeding done for many streams together. Plain C++: nothing here touches R.
#ifndef VARNEX_RANDOM_H
#define VARNEX_RANDOM_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace varnex {

// ---------------------------------------------------------------------------
// Random stream: MT19937 with the standard 32-bit seeding.
//
// A chunk of a batch often holds a single index, so an engine is seeded for
// nearly every direction or simplex. The standard engine initialises and
// twists all 624 state words before its first output, although output i of
// the first pass depends only on the seeding words i, i + 1 and i + 397. This
// engine initialises the seeding recurrence only as far as the next output
// needs and regenerates the state one word at a time, in place. The outputs
// are those of std::mt19937 for the same seed, output for output.
//
// The seeding words are kept in two runs, [0, low_ready_) and
// [kM, high_ready_), each extended one word at a time by the recurrence. Word
// kM, the start of the second run, costs kM steps of the recurrence; an
// engine may be handed it ready (see ChunkStreams), and then each output
// costs a few steps only.
class Mt19937 {
 public:
  using result_type = std::uint32_t;

  explicit Mt19937(std::uint32_t seed)
      : low_ready_(1), high_ready_(kM), index_(0), first_pass_(true) {
    state_[0] = seed;
  }

  // `word_m` must be seeding word kM of `seed`, as seeding_word_m() gives it.
  Mt19937(std::uint32_t seed, std::uint32_t word_m)
      : low_ready_(1), high_ready_(kM + 1), index_(0), first_pass_(true) {
    state_[0] = seed;
    state_[kM] = word_m;
  }

  static constexpr result_type min() { return 0u; }
  static constexpr result_type max() { return 0xffffffffu; }

  result_type operator()() {
    if (index_ == kN) {
      index_ = 0;
      first_pass_ = false;
    }
    const int i = index_;
    const int i1 = (i + 1 == kN) ? 0 : i + 1;
    const int im = (i + kM < kN) ? i + kM : i + kM - kN;
    // Word i is regenerated from words i, i + 1 and i + M (mod N). In the first
    // pass the words ahead of i must first be initialised from the seed; word i
    // itself was made ready for the previous output (or is the seed).
    if (first_pass_) {
      if (i1 != 0) need(i1);
      if (im > i) need(im);
    }
    const std::uint32_t y = (state_[i] & kUpper) | (state_[i1] & kLower);
    std::uint32_t w = state_[im] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
    state_[i] = w;
    ++index_;
    // Tempering.
    w ^= w >> 11;
    w ^= (w << 7) & 0x9d2c5680u;
    w ^= (w << 15) & 0xefc60000u;
    w ^= w >> 18;
    return w;
  }

  // Seeding word kM of `seed`: the standard recurrence from word 0.
  static std::uint32_t seeding_word_m(std::uint32_t seed) {
    std::uint32_t w = seed;
    for (int k = 1; k <= kM; ++k) w = seeding_step(w, k);
    return w;
  }

  static constexpr int kN = 624;
  static constexpr int kM = 397;

  // Word k of the seeding recurrence from word k - 1.
  static std::uint32_t seeding_step(std::uint32_t prev, int k) {
    return 1812433253u * (prev ^ (prev >> 30)) + static_cast<std::uint32_t>(k);
  }

 private:
  static constexpr std::uint32_t kMatrixA = 0x9908b0dfu;
  static constexpr std::uint32_t kUpper = 0x80000000u;
  static constexpr std::uint32_t kLower = 0x7fffffffu;

  // Makes seeding word k ready (first pass only).
  void need(int k) {
    if (k < kM) {
      if (k >= low_ready_) extend(low_ready_, k + 1);
    } else if (k >= high_ready_) {
      // The second run continues the first one when word kM was not given.
      if (high_ready_ == kM) extend(low_ready_, kM);
      extend(high_ready_, k + 1);
    }
  }

  void extend(int& ready, int count) {
    for (int k = ready; k < count; ++k) state_[k] = seeding_step(state_[k - 1], k);
    ready = count;
  }

  std::array<std::uint32_t, kN> state_;
  int low_ready_;   // words [0, low_ready_) hold their seeding values
  int high_ready_;  // words [kM, high_ready_) hold their seeding values
  int index_;       // next word to regenerate and output
  bool first_pass_;
};

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
// Chunk streams of one batch: the chunk beginning at index b draws from
// MT19937 seeded with batch seed + b (mod 2^32). Built on the calling thread
// before the parallel loop, it prepares seeding word kM of the first kLanes
// chunk starts together; a chunk beginning beyond them seeds its stream
// alone. Either way the stream is the same, output for output.
//
// Only TBB's division of a batch makes a chunk of every index; the tinythread
// back end cuts a batch into one chunk per thread, so preparing every start
// would mostly be wasted there and none is prepared.
class ChunkStreams {
 public:
  static constexpr int kLanes = 256;

  ChunkStreams(std::uint32_t batch_seed, int batch_size)
      : ChunkStreams(batch_seed, batch_size < kMinLanes || few_chunks() ? 0 : batch_size,
                     SeedingPath::fastest) {}

  // Prepares the first min(lanes, kLanes) chunk starts by `path`, whatever
  // the back end (for checks and benchmarks).
  ChunkStreams(std::uint32_t batch_seed, int lanes, SeedingPath path)
      : seed_(batch_seed),
        prepared_(lanes < 0        ? 0
                  : lanes < kLanes ? lanes
                                   : kLanes) {
    if (prepared_ > 0) seeding_words_m(seed_, prepared_, words_.data(), path);
  }

  // The stream of the chunk that begins at `begin`.
  Mt19937 stream(std::size_t begin) const {
    const std::uint32_t s = seed_ + static_cast<std::uint32_t>(begin);
    return begin < static_cast<std::size_t>(prepared_) ? Mt19937(s, words_[begin])
                                                       : Mt19937(s);
  }

  int prepared() const { return prepared_; }

 private:
  // Below this many chunk starts, seeding alone costs about as much.
  static constexpr int kMinLanes = 2;

  static bool few_chunks() {
#if defined(RCPP_PARALLEL_USE_TBB) && !RCPP_PARALLEL_USE_TBB
    return true;
#endif
    const char* backend = std::getenv("RCPP_PARALLEL_BACKEND");
    return backend != nullptr && std::strcmp(backend, "tinythread") == 0;
  }

  std::uint32_t seed_;
  int prepared_;
  std::array<std::uint32_t, kLanes> words_;
};

}  // namespace varnex

#endif  // VARNEX_RANDOM_H
