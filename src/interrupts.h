// Polling for a user interrupt between units of work.
#ifndef VARNEX_INTERRUPTS_H
#define VARNEX_INTERRUPTS_H

#include <chrono>
#include <exception>

namespace varnex {

// Interrupts.
//
// R is asked for a pending interrupt on the R thread only, and at most every
// 100 ms by the clock (one clock shared by every poll of the session). Between
// batches and query points the poll raises Interrupted at once. Inside a
// parallel loop it cannot: the loop's other threads are still at work. There
// the R thread, which either takes part in the loop (TBB) or waits for it
// (tinythread), raises a cancel flag instead; the workers read the flag
// between indices and leave their chunks, and the loop, once returned,
// raises Interrupted on the R thread. A loop that is not cancelled computes
// exactly what it computed without the flag.
//
// Asking R is the boundary's part (r_boundary.h installs the question); the
// routine's boundary turns Interrupted into R's interrupt once everything on
// the way out has been released.

// The user has asked R to stop.
struct Interrupted : std::exception {
  const char* what() const noexcept override { return "interrupted"; }
};

// How to ask whether an interrupt is pending: a function of the R boundary,
// or none (nothing is ever pending).
using InterruptQuestion = bool (*)();

namespace interrupt_detail {
inline InterruptQuestion& question() {
  static InterruptQuestion ask = nullptr;
  return ask;
}

// Time of the last poll (R thread only).
inline std::chrono::steady_clock::time_point& last_poll() {
  static std::chrono::steady_clock::time_point last{};
  return last;
}
}  // namespace interrupt_detail

inline void set_interrupt_question(InterruptQuestion ask) {
  interrupt_detail::question() = ask;
}

// True when a poll is due: 100 ms or more since the last one, which this
// call then counts as made. R thread only.
inline bool interrupt_poll_due() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  Clock::time_point& last = interrupt_detail::last_poll();
  if (now - last < std::chrono::milliseconds(100)) return false;
  last = now;
  return true;
}

// Whether the user has asked R to stop. R thread only; R's interrupt is
// consumed, and the routine's boundary raises it again on the way out.
inline bool interrupt_pending() {
  const InterruptQuestion ask = interrupt_detail::question();
  return ask != nullptr && ask();
}

// Polls R for a user interrupt, on the R thread only, between units of work
// (batches, query points): at most every 100 ms by the clock, and the clock
// itself read only every `every` calls, so that polling costs nothing
// measurable even on very short units. An interrupt raises Interrupted.
class InterruptPoll {
 public:
  explicit InterruptPoll(unsigned every = 1) : every_(every), left_(0) {}

  void operator()() {
    if (left_ > 0) {
      --left_;
      return;
    }
    left_ = every_ - 1;
    if (interrupt_poll_due() && interrupt_pending()) throw Interrupted();
  }

 private:
  unsigned every_;
  unsigned left_;
};

}  // namespace varnex

#endif  // VARNEX_INTERRUPTS_H
