// The random streams of the chunks of one batch.
#ifndef VARNEX_STREAMS_H
#define VARNEX_STREAMS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "back_end.h"
#include "mt19937.h"
#include "seeding_lanes.h"

namespace varnex {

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
      : ChunkStreams(batch_seed,
                     batch_size < kMinLanes || !tbb_back_end() ? 0 : batch_size,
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

  std::uint32_t seed_;
  int prepared_;
  std::array<std::uint32_t, kLanes> words_;
};

}  // namespace varnex

#endif  // VARNEX_STREAMS_H
