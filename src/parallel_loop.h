// The parallel loop of the depth routines and the contract of its workers.
#ifndef VARNEX_PARALLEL_LOOP_H
#define VARNEX_PARALLEL_LOOP_H

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "back_end.h"
#include "interrupts.h"
#include "rcpp_parallel.h"

namespace varnex {

// ---------------------------------------------------------------------------
// Worker contract.
//
// A worker derives from RcppParallel::Worker, is run by parallel_for over
// [0, k) at the default grain size and thread count, and records one entry
// per chunk: whatever it computed and the chunk's length. The caller reduces
// the entries after the loop has returned and checks that the lengths add up
// to k, so that a chunk lost by the back end (a thread that failed to start)
// surfaces as an error instead of a wrong value. Nothing inside a worker may
// touch R. An exception raised inside a chunk is caught there and parked; the
// caller rethrows it on the R thread after the loop has returned.

// The first failure of a loop's chunks (the one that begins first, so that
// the error reported does not depend on the timing of the threads). Failures
// are rare, so parking one takes a lock; the chunks that succeed never do.
class ChunkErrors {
 public:
  template <class Body>
  void guard(std::size_t begin, Body&& body) noexcept {
    try {
      body();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!first_ || begin < first_begin_) {
        first_ = std::current_exception();
        first_begin_ = begin;
      }
    }
  }

  // On the calling thread, after the loop.
  void rethrow_first() const {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr first_;
  std::size_t first_begin_ = 0;
};

// One record per chunk of a loop. Chunks that begin below kFixed write their
// own entry of a fixed table, with no allocation and no lock: under TBB a
// batch of up to 64 indices runs as that many single-index chunks, and this
// is the path they take. Chunks that begin further on append to a list under
// a lock; they only occur in longer loops, whose chunks carry more work
// each. Memory therefore follows the number of chunks actually run, not the
// length of the range (a batch of 2^31 indices used to allocate slots for
// every one of them up front).
template <class Record>
class ChunkRecords {
 public:
  static constexpr std::size_t kFixed = 64;

  ChunkRecords() {
    for (auto& e : fixed_) e.length = 0;
  }

  // Called once by each chunk [begin, end), inside ChunkErrors::guard (the
  // list may fail to grow).
  void put(std::size_t begin, std::size_t end, const Record& record) {
    if (begin < kFixed) {
      fixed_[begin] = Entry{end - begin, record};
      return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    extra_.push_back(Entry{end - begin, record});
  }

  // After the loop, on the calling thread: f(record, length) for every
  // chunk, in no particular order. Returns the number of indices covered.
  template <class F>
  std::uint64_t reduce(F&& f) const {
    std::uint64_t covered = 0;
    for (const auto& e : fixed_) {
      if (e.length == 0) continue;
      f(e.record, e.length);
      covered += e.length;
    }
    for (const auto& e : extra_) {
      f(e.record, e.length);
      covered += e.length;
    }
    return covered;
  }

 private:
  struct Entry {
    std::size_t length;  // 0: no chunk began here
    Record record;
  };

  std::array<Entry, kFixed> fixed_;
  std::mutex mutex_;
  std::vector<Entry> extra_;
};

// A loop whose chunks did not cover its range; the routine's boundary turns
// it into an R error with the same message.
class IncompleteLoop : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// After a loop over [0, k) whose chunks covered `covered` indices: an error
// unless every index was processed exactly once.
inline void check_covered(std::uint64_t covered, std::size_t k) {
  if (covered != static_cast<std::uint64_t>(k))
    throw IncompleteLoop("The parallel loop processed " + std::to_string(covered) +
                         " of its " + std::to_string(static_cast<std::uint64_t>(k)) +
                         " indices (a worker thread may have failed to start); no "
                         "result was computed.");
}

// The cancel flag of the running loop. Loops run one at a time, from the R
// thread, so one flag serves the process.
class LoopCancel {
 public:
  static LoopCancel& current() {
    static LoopCancel cancel;
    return cancel;
  }

  // On the R thread, before a loop starts.
  void arm() {
    caller_ = std::this_thread::get_id();
    caller_left_ = kEvery;
    cancelled_.store(false, std::memory_order_relaxed);
  }

  bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  bool on_caller() const { return std::this_thread::get_id() == caller_; }

  // On the R thread: polls R when due and raises the flag on an interrupt.
  void poll_on_caller() {
    if (!cancelled() && interrupt_poll_due() && interrupt_pending())
      cancelled_.store(true, std::memory_order_relaxed);
  }

  // On the R thread, between indices of a chunk: the clock is read every
  // kEvery indices only, as an index may be very short.
  bool caller_tick() {
    if (--caller_left_ > 0) return cancelled();
    caller_left_ = kEvery;
    poll_on_caller();
    return cancelled();
  }

 private:
  static constexpr int kEvery = 16;
  std::atomic<bool> cancelled_{false};
  std::thread::id caller_;
  int caller_left_ = kEvery;  // R thread only
};

// Held by one call of a worker on a chunk: `stop()` between indices says
// whether to leave the chunk. A chunk that leaves early records nothing; the
// loop is then cancelled and its records are never read.
class ChunkCancel {
 public:
  ChunkCancel() : loop_(LoopCancel::current()), on_caller_(loop_.on_caller()) {}

  bool stop() { return on_caller_ ? loop_.caller_tick() : loop_.cancelled(); }

 private:
  LoopCancel& loop_;
  const bool on_caller_;
};

// RcppParallel's tinythread loop, divided into the same chunks, each run on
// a thread of its own as there, except that the calling thread, instead of
// blocking in a join, waits in short steps and polls R for an interrupt.
inline void tinythread_parallel_for(std::size_t begin, std::size_t end,
                                    RcppParallel::Worker& worker, std::size_t grain) {
  const std::vector<RcppParallel::IndexRange> ranges =
      RcppParallel::splitInputRange(RcppParallel::IndexRange(begin, end), grain);
  struct Shared {
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;
  } shared;
  struct Task {
    RcppParallel::Worker* worker;
    std::size_t begin;
    std::size_t end;
    Shared* shared;
    static void run(void* p) {
      Task& t = *static_cast<Task*>(p);
      try {
        (*t.worker)(t.begin, t.end);
      } catch (...) {
        // As RcppParallel's own loop: a lost chunk is caught by check_covered.
      }
      const std::lock_guard<std::mutex> lock(t.shared->mutex);
      ++t.shared->done;
      t.shared->finished.notify_one();
    }
  };
  std::vector<Task> tasks;
  tasks.reserve(ranges.size());
  for (const auto& r : ranges)
    tasks.push_back(Task{&worker, r.begin(), r.end(), &shared});
  // Joins every thread that started, also when starting a later one throws
  // (a joinable thread must never be destroyed).
  struct Joiner {
    std::vector<std::unique_ptr<tthread::thread>> threads;
    ~Joiner() {
      for (auto& t : threads) t->join();
    }
  } joiner;
  joiner.threads.reserve(tasks.size());
  std::size_t started = 0;
  for (Task& t : tasks) {
    joiner.threads.push_back(std::make_unique<tthread::thread>(&Task::run, &t));
    if (joiner.threads.back()->joinable()) ++started;  // else it failed to start
  }
  LoopCancel& cancel = LoopCancel::current();
  {
    std::unique_lock<std::mutex> lock(shared.mutex);
    while (shared.done < started) {
      shared.finished.wait_for(lock, std::chrono::milliseconds(20));
      if (shared.done == started) break;
      lock.unlock();
      cancel.poll_on_caller();
      lock.lock();
    }
  }
}

// The parallel loop: RcppParallel's parallelFor at its default grain size
// and thread count, with these differences. parallelFor builds a new TBB
// task arena for every loop; with the oneTBB of current Linux distributions
// that costs tens of microseconds at first and grows with every loop the
// process has run (several hundred microseconds after ten thousand loops),
// far more than a batch of work. This loop resolves grain size, thread count
// and back end from the same environment variables at every call, runs the
// same tbb::parallel_for over the same blocked range, but in an arena kept
// for the life of the process (one per thread count). The thread count is
// bounded as loop_threads says, and a grain size below 1 (which would split
// ranges without end) is taken as 1. The division into chunks is TBB's, as
// before; under tinythread it is RcppParallel's own.
//
// The loop can be cancelled by an interrupt (LoopCancel); it then raises
// Interrupted on the calling thread. Under TBB the calling
// thread polls R between the indices of the chunks it runs itself; once it
// has none left it waits inside TBB, and the loop ends when the chunks
// already under way do.
inline void parallel_for(std::size_t begin, std::size_t end,
                         RcppParallel::Worker& worker) {
  int grain = RcppParallel::resolveValue("RCPP_PARALLEL_GRAIN_SIZE", std::size_t{1}, 1u);
  if (grain < 1) grain = 1;
#ifdef VARNEX_TEST_SKIP_CHUNK
  // Test builds only: drop the chunks that the test's predicate names, as a
  // back end that lost a thread would.
  struct Skipping : RcppParallel::Worker {
    RcppParallel::Worker& inner;
    explicit Skipping(RcppParallel::Worker& w) : inner(w) {}
    void operator()(std::size_t b, std::size_t e) override {
      if (!VARNEX_TEST_SKIP_CHUNK(b, e)) inner(b, e);
    }
  } skipping(worker);
  RcppParallel::Worker& run = skipping;
#else
  RcppParallel::Worker& run = worker;
#endif
  LoopCancel& cancel = LoopCancel::current();
  cancel.arm();
#if RCPP_PARALLEL_USE_TBB
  if (RcppParallel::internal::backend() == RcppParallel::internal::BACKEND_TBB) {
    tbb::task_arena& arena = cached_arena(loop_threads());
    arena.execute([&] {
      tbb::parallel_for(
          tbb::blocked_range<std::size_t>(begin, end, static_cast<std::size_t>(grain)),
          [&](const tbb::blocked_range<std::size_t>& r) { run(r.begin(), r.end()); });
    });
  } else
#endif
  {
    tinythread_parallel_for(begin, end, run, static_cast<std::size_t>(grain));
  }
  if (cancel.cancelled()) throw Interrupted();
}

// Runs worker over [0, k), then surfaces any failure of a chunk on the
// calling thread.
template <class W>
inline void run_worker(W& worker, std::size_t k) {
  parallel_for(0, k, worker);
  worker.errors.rethrow_first();
}

}  // namespace varnex

#endif  // VARNEX_PARALLEL_LOOP_H
