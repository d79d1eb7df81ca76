// Random simplices of the observations, and the storage of a chunk that
// draws and tests them.
#ifndef VARNEX_SIMPLEX_DRAWS_H
#define VARNEX_SIMPLEX_DRAWS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "mt19937.h"
#include "simplex_test.h"

namespace varnex {

// Uniform draw from {i, ..., n - 1}: Lemire's multiply-and-reject mapping of a
// 32-bit output onto w = n - i candidates.
inline int draw_index(Mt19937& stream, int i, int n) {
  const std::uint32_t w = static_cast<std::uint32_t>(n - i);
  std::uint64_t prod = static_cast<std::uint64_t>(stream()) * w;
  std::uint32_t low = static_cast<std::uint32_t>(prod);
  if (low < w) {
    const std::uint32_t threshold = (0u - w) % w;  // (2^32 - w) mod w
    while (low < threshold) {
      prod = static_cast<std::uint64_t>(stream()) * w;
      low = static_cast<std::uint32_t>(prod);
    }
  }
  return i + static_cast<int>(prod >> 32);
}

// The permutation array of a chunk's partial Fisher-Yates shuffle: entry i
// is swapped with a random entry j >= i for i = 0..d, and the arrangement
// carries over from one simplex of the chunk to the next. A chunk that draws
// few simplices touches few entries beyond d, so it keeps entries 0..d in a
// small array and the other entries that left the identity in a short list,
// instead of writing all n entries; long chunks use the plain array.
class PartialShuffle {
 public:
  explicit PartialShuffle(int d) : head_(static_cast<std::size_t>(d) + 1) {}

  // Back to the identity for a chunk of `simplices` draws from n rows.
  void reset(int n, std::size_t simplices) {
    n_ = n;
    const std::size_t touched = simplices * head_.size();  // entries beyond d, at most
    sparse_ =
        touched <= kListMax || (touched < (std::size_t{1} << 31) &&
                                touched * touched <= 2 * static_cast<std::size_t>(n));
    if (sparse_) {
      for (std::size_t i = 0; i < head_.size(); ++i) head_[i] = static_cast<int>(i);
      moved_.clear();
    } else {
      full_.resize(static_cast<std::size_t>(n));
      for (int k = 0; k < n; ++k) full_[k] = k;
    }
  }

  // Steps i = 0..d for one simplex; chosen[i] is entry i afterwards.
  void draw(Mt19937& stream, int* chosen) {
    const int last = static_cast<int>(head_.size()) - 1;
    if (!sparse_) {
      for (int i = 0; i <= last; ++i) {
        const int j = draw_index(stream, i, n_);
        std::swap(full_[i], full_[j]);
        chosen[i] = full_[i];
      }
      return;
    }
    for (int i = 0; i <= last; ++i) {
      const int j = draw_index(stream, i, n_);
      if (j <= last) {
        std::swap(head_[i], head_[j]);
      } else {
        auto it =
            std::find_if(moved_.begin(), moved_.end(),
                         [j](const std::pair<int, int>& e) { return e.first == j; });
        if (it == moved_.end()) {
          moved_.emplace_back(j, head_[i]);
          head_[i] = j;
        } else {
          std::swap(head_[i], it->second);
        }
      }
      chosen[i] = head_[i];
    }
  }

 private:
  static constexpr std::size_t kListMax = 64;

  int n_ = 0;
  bool sparse_ = true;
  std::vector<int> head_;
  std::vector<std::pair<int, int>> moved_;  // (position > d, entry)
  std::vector<int> full_;
};

// Working storage of one call of the worker body.
struct ChunkScratch {
  explicit ChunkScratch(int d)
      : tester(d), shuffle(d), chosen(static_cast<std::size_t>(d) + 1) {}
  SimplexTester tester;
  PartialShuffle shuffle;
  std::vector<int> chosen;
};

// Chunk scratch kept for a whole call of the many-point function. With the
// default back end a batch of up to 64 simplices runs as single-simplex
// chunks, so storage built per chunk would cost a dozen allocations per
// simplex. Chunks of one parallel loop begin at distinct indices, so slot
// `begin` is used by one thread at a time; loops run one after the other.
// The slots are built up front on the calling thread, which also frees them:
// slots built by the worker threads and freed by the calling thread made
// glibc's per-thread heaps grow and each loop slower, call after call. Large
// dimensions, whose QR dominates, and chunks beginning beyond the slots build
// their own storage.
class ScratchPool {
 public:
  ScratchPool(int d, int batch_size)
      : d_(d),
        slots_(d <= kMaxDim ? static_cast<std::size_t>(std::min(batch_size, kMaxSlots))
                            : 0) {
    for (auto& s : slots_) s = std::make_unique<ChunkScratch>(d_);
  }

  ChunkScratch* slot(std::size_t begin) {
    return begin < slots_.size() ? slots_[begin].get() : nullptr;
  }

 private:
  static constexpr int kMaxDim = 32;
  static constexpr int kMaxSlots = 256;

  int d_;
  std::vector<std::unique_ptr<ChunkScratch>> slots_;
};

}  // namespace varnex

#endif  // VARNEX_SIMPLEX_DRAWS_H
