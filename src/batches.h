// The adaptive batch loop of the direction-based depths.
#ifndef VARNEX_BATCHES_H
#define VARNEX_BATCHES_H

#include <cmath>
#include <cstdint>

#include "constants.h"
#include "interrupts.h"

namespace varnex {

// Adaptive loop of the direction-based depths. One batch is evaluated by
// `batch(seed, running)`, which returns the batch's extreme; `running` is the
// value kept so far, which a direction must improve on to matter.
// `better(a, b)` is true when a improves on b (smaller for a running minimum,
// larger for a maximum).
// Returns the final running value. Polls for an interrupt after every batch.
template <class BatchFn, class Better>
inline double run_extreme_batches(double start, int batch_size, int min_batches,
                                  int patience, double tol, std::uint32_t seed,
                                  BatchFn&& batch, Better&& better) {
  InterruptPoll poll;
  double running = start;
  int stable = 0;
  int done = 0;
  std::uint32_t batch_seed = seed;
  for (;;) {
    const double b = batch(batch_seed, running);
    ++done;
    const double next = better(b, running) ? b : running;
    if (done >= min_batches) {
      double change = std::fabs(running - next);
      if (running > kZero) change = change / running;
      stable = (change < tol) ? stable + 1 : 0;
      if (stable >= patience || done >= kMaxDirectionBatches) return next;
    }
    running = next;
    batch_seed += static_cast<std::uint32_t>(batch_size);
    poll();
  }
}

}  // namespace varnex

#endif  // VARNEX_BATCHES_H
