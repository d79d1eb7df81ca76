// The back end and thread count of the parallel loops, decided from the
// environment as RcppParallel decides them.
#ifndef VARNEX_BACK_END_H
#define VARNEX_BACK_END_H

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "rcpp_parallel.h"

namespace varnex {

// True when the loops run under TBB: RcppParallel's choice of back end, made
// without its message for an unknown name (parallel_for lets RcppParallel
// print that once, as its own loop does).
inline bool tbb_back_end() {
#if RCPP_PARALLEL_USE_TBB
  const char* var = std::getenv("RCPP_PARALLEL_BACKEND");
  return var == nullptr || std::strcmp(var, "tinythread") != 0;
#else
  return false;
#endif
}

// Thread count of the parallel loops, from RCPP_PARALLEL_NUM_THREADS, read as
// RcppParallel reads it: unset, unparsable or not positive means automatic
// (-1). A count beyond what the back end supports is brought down to it:
// under TBB the limit of the process's parallelism (the machine's
// concurrency unless a global_control says otherwise). An arena asked for
// more would get no more threads, and very large requests crash TBB's arena
// set-up or make it print a warning. tinythread starts a thread per chunk,
// and its division into chunks follows the count, so its count is left as
// the user gave it; a thread that fails to start is caught by
// check_covered.
inline int loop_threads() {
  const char* var = std::getenv("RCPP_PARALLEL_NUM_THREADS");
  if (var == nullptr) return -1;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(var, &end, 10);
  if (end == var || *end != '\0' || errno == ERANGE || value < 1) return -1;
#if RCPP_PARALLEL_USE_TBB
  if (tbb_back_end()) {
    const std::size_t limit =
        tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    if (static_cast<unsigned long>(value) > limit) return static_cast<int>(limit);
  }
#endif
  return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                 : static_cast<int>(value);
}

#if RCPP_PARALLEL_USE_TBB
// The TBB arena for a thread count (-1: automatic), kept for the life of the
// process. The cache is deliberately never destroyed: as a static object it
// would be torn down by the exit handlers, after TBB's own run time, and
// destroying a live arena then crashes R on exit. It is built and used only
// on the R thread, which alone runs loops, so it needs no lock; the thread
// count is bounded (loop_threads), and so is the cache.
inline tbb::task_arena& cached_arena(int threads) {
  using Cache = std::map<int, std::unique_ptr<tbb::task_arena>>;
  static Cache& arenas = *std::make_unique<Cache>().release();
  std::unique_ptr<tbb::task_arena>& arena = arenas[threads];
  if (!arena) arena = std::make_unique<tbb::task_arena>(threads);
  return *arena;
}
#endif

}  // namespace varnex

#endif  // VARNEX_BACK_END_H
