// The random engine of the Monte Carlo depths: MT19937, seeded lazily.
#ifndef VARNEX_MT19937_H
#define VARNEX_MT19937_H

#include <array>
#include <cstdint>

namespace varnex {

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

}  // namespace varnex

#endif  // VARNEX_MT19937_H
