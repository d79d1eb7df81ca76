// The worker of one batch of random draws, shared by the Monte Carlo depths.
#ifndef VARNEX_DRAW_WORKER_H
#define VARNEX_DRAW_WORKER_H

#include <cstddef>
#include <cstdint>

#include "mt19937.h"
#include "parallel_loop.h"
#include "streams.h"

namespace varnex {

// A batch of `batch_size` random draws, run as a parallel loop over the draw
// indices. What one draw does belongs to `Draws`, a small copyable value:
//
//   Draws::Record            what a chunk records (ChunkRecords<Record>)
//   draws.chunk(begin, end)  the working state of the chunk [begin, end)
//   chunk.draw(stream)       one draw from the chunk's stream
//   chunk.record()           what the chunk records once it has drawn all
//
// The worker does the rest of the contract once for every depth: each chunk
// draws from its own stream (prepared on the calling thread), leaves early
// and records nothing when the loop is cancelled, and parks its failure.
template <class Draws>
class DrawWorker : public RcppParallel::Worker {
 public:
  DrawWorker(const Draws& draws, std::uint32_t batch_seed, int batch_size)
      : draws_(draws), streams_(batch_seed, batch_size) {}

  void operator()(std::size_t begin, std::size_t end) override {
    if (begin >= end) return;
    errors.guard(begin, [&] {
      Mt19937 stream = streams_.stream(begin);
      auto chunk = draws_.chunk(begin, end);
      ChunkCancel cancel;
      for (std::size_t t = begin; t < end; ++t) {
        if (cancel.stop()) return;
        chunk.draw(stream);
      }
      results.put(begin, end, chunk.record());
    });
  }

  ChunkRecords<typename Draws::Record> results;
  ChunkErrors errors;

 private:
  const Draws draws_;
  const ChunkStreams streams_;
};

// Runs one batch of draws, then hands `each(record, length)` every chunk's
// record on the calling thread. Raises the first failure of a chunk, and an
// error unless the chunks covered the batch.
template <class Draws, class Each>
inline void run_draws(const Draws& draws, std::uint32_t batch_seed, int batch_size,
                      Each&& each) {
  const auto k = static_cast<std::size_t>(batch_size);
  DrawWorker<Draws> worker(draws, batch_seed, batch_size);
  run_worker(worker, k);
  check_covered(worker.results.reduce(each), k);
}

}  // namespace varnex

#endif  // VARNEX_DRAW_WORKER_H
