// Shared machinery of the depth routines: the worker contract for parallel
// loops, the seeding chain of the Monte Carlo depths, the random streams and
// random unit directions, and the argument checks the depths have in common.
//
// Everything below the boundary helpers works on plain C++/Eigen types so
// that worker threads never touch R.
#ifndef VARNEX_PARALLEL_H
#define VARNEX_PARALLEL_H

// Eigen's products run on the calling thread, also where OpenMP is enabled
// by the compiler flags of the build: OpenMP threads started before a fork
// leave the forked child hanging (see Makevars).
#ifndef EIGEN_DONT_PARALLELIZE
#define EIGEN_DONT_PARALLELIZE
#endif
#include <RcppEigen.h>

// RcppParallel's RMatrix derives from std::iterator, deprecated since C++17,
// which makes every translation unit warn. We never use RMatrix, so its
// header is kept out by defining its include guard.
#ifndef __RCPP_PARALLEL_RMATRIX__
#define __RCPP_PARALLEL_RMATRIX__
#endif
#include <RcppParallel.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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

// ---------------------------------------------------------------------------
// Constants

// Absolute "numerically zero" threshold, always compared strictly.
constexpr double kZero = 1e-10;

// Upper limit of batches for the direction-based depths.
constexpr int kMaxDirectionBatches = 500;

// ---------------------------------------------------------------------------
// Seeding chain (all modulo 2^32, in unsigned arithmetic: signed overflow is
// undefined behaviour).

// Seed of query point i: seed + 10000 * i.
inline std::uint32_t point_seed(int seed, std::size_t i) {
  return static_cast<std::uint32_t>(seed) +
         static_cast<std::uint32_t>(10000u * static_cast<std::uint32_t>(i));
}

// Uniform double in [0, 1) from two consecutive 32-bit outputs.
template <class Engine>
inline double uniform01(Engine& stream) {
  const double a = static_cast<double>(stream());
  const double b = static_cast<double>(stream());
  // a + b * 2^32 rounded once to double, then scaled by 2^-64 (exact).
  double u = (a + b * 0x1p32) * 0x1p-64;
  if (u == 1.0) u = 0x1.fffffffffffffp-1;  // largest double below 1
  return u;
}

// Random unit direction of dimension d >= 1, written into v[0..d-1].
// Normals come from Marsaglia's polar method; the spare value of a pair is
// cached only for this call.
template <class Engine>
inline void random_unit_vector_into(double* v, int d, Engine& stream) {
  bool has_spare = false;
  double spare = 0.0;
  for (int i = 0; i < d; ++i) {
    if (has_spare) {
      v[i] = spare;
      has_spare = false;
      continue;
    }
    double p, q, s;
    do {
      const double u1 = uniform01(stream);
      const double u2 = uniform01(stream);
      p = 2.0 * u1 - 1.0;
      q = 2.0 * u2 - 1.0;
      s = p * p + q * q;
    } while (!(s <= 1.0 && s != 0.0));
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    spare = p * f;
    has_spare = true;
    v[i] = q * f;
  }
  double ss = 0.0;
  for (int i = 0; i < d; ++i) ss += v[i] * v[i];
  const double norm = std::sqrt(ss);
  if (norm < kZero) {
    v[0] = 1.0;
    return;
  }
  for (int i = 0; i < d; ++i) v[i] = v[i] / norm;
}

template <class Engine>
inline Eigen::VectorXd random_unit_vector(int d, Engine& stream) {
  Eigen::VectorXd v(d);
  if (d > 0) random_unit_vector_into(v.data(), d, stream);
  return v;
}

// ---------------------------------------------------------------------------
// Projections shared by the direction-based depths.

// Projections of the rows [b, e) of an n x d column-major matrix (first
// column at col0) on u, into out[0 .. e - b): out[k] = sum_j data(k, j) u[j],
// summed in column order like the matrix-vector product data * u. Eigen's
// array expressions evaluate this with SIMD packets whatever the compiler's
// auto-vectorisation, one multiplication and one addition per term as in the
// scalar loop; columns are taken two at a time to halve the passes over out.
inline void project_row_block(const double* col0, Eigen::Index n, Eigen::Index d,
                              const double* u, Eigen::Index b, Eigen::Index e,
                              double* out) {
  using Column = Eigen::Map<const Eigen::ArrayXd>;
  const Eigen::Index len = e - b;
  const double* c = col0 + b;
  Eigen::Map<Eigen::ArrayXd> o(out, len);
  Eigen::Index j;
  if (d >= 2) {
    o = Column(c, len) * u[0] + Column(c + n, len) * u[1];
    j = 2;
  } else {
    o = Column(c, len) * u[0];
    j = 1;
  }
  for (; j + 1 < d; j += 2)
    o = (o + Column(c + j * n, len) * u[j]) + Column(c + (j + 1) * n, len) * u[j + 1];
  if (j < d) o += Column(c + j * n, len) * u[j];
}

// out[k] = sum_j data(k, j) * u[j] for every row k (d >= 1).
inline void project_rows(const Eigen::MatrixXd& data, const double* u, double* out) {
  project_row_block(data.data(), data.rows(), data.cols(), u, 0, data.rows(), out);
}

// u . x, summed in element order.
inline double dot_in_order(const double* u, const Eigen::VectorXd& x) {
  double h = 0.0;
  for (Eigen::Index j = 0; j < x.size(); ++j) h += x[j] * u[j];
  return h;
}

// Order used wherever projections are ranked: NaN after every number, all
// NaNs tied. It is a strict weak ordering, so selection and counting with it
// are defined even when the data hold NaN.
inline bool nan_last_less(double a, double b) {
  return std::isnan(b) ? !std::isnan(a) : a < b;
}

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

// After a loop over [0, k) whose chunks covered `covered` indices: an error
// unless every index was processed exactly once.
inline void check_covered(std::uint64_t covered, std::size_t k) {
  if (covered != static_cast<std::uint64_t>(k))
    Rcpp::stop(
        "The parallel loop processed %llu of its %llu indices (a worker thread may have "
        "failed to start); no result was computed.",
        static_cast<unsigned long long>(covered), static_cast<unsigned long long>(k));
}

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

// ---------------------------------------------------------------------------
// Interrupts.
//
// R is asked for a pending interrupt on the R thread only, and at most every
// 100 ms by the clock (one clock shared by every poll of the session). Between
// batches and query points the poll raises Rcpp's interrupt exception at
// once. Inside a parallel loop it cannot: the loop's other threads are still
// at work. There the R thread, which either takes part in the loop (TBB) or
// waits for it (tinythread), raises a cancel flag instead; the workers read
// the flag between indices and leave their chunks, and the loop, once
// returned, raises the interrupt exception on the R thread. A loop that is
// not cancelled computes exactly what it computed without the flag.

namespace interrupt_detail {
inline void check_interrupt_fn(void*) {
  R_CheckUserInterrupt();
}

// Time of the last poll (R thread only).
inline std::chrono::steady_clock::time_point& last_poll() {
  static std::chrono::steady_clock::time_point last{};
  return last;
}
}  // namespace interrupt_detail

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

// Whether the user has asked R to stop. The check runs in a top-level
// context of its own, so R's jump for the interrupt ends there instead of
// unwinding C++ frames. R thread only; R's interrupt is consumed, and the
// routine's wrapper raises it again on the way out.
inline bool interrupt_pending() {
  return R_ToplevelExec(interrupt_detail::check_interrupt_fn, nullptr) == FALSE;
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
// Rcpp's interrupt exception on the calling thread. Under TBB the calling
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
  if (cancel.cancelled()) throw Rcpp::internal::InterruptedException();
}

// Polls R for a user interrupt, on the R thread only, between units of work
// (batches, query points): at most every 100 ms by the clock, and the clock
// itself read only every `every` calls, so that polling costs nothing
// measurable even on very short units. An interrupt raises Rcpp's interrupt
// exception; the routine's wrapper turns it into R's interrupt once
// everything on the way out has been released.
class InterruptPoll {
 public:
  explicit InterruptPoll(unsigned every = 1) : every_(every), left_(0) {}

  void operator()() {
    if (left_ > 0) {
      --left_;
      return;
    }
    left_ = every_ - 1;
    if (interrupt_poll_due() && interrupt_pending())
      throw Rcpp::internal::InterruptedException();
  }

 private:
  unsigned every_;
  unsigned left_;
};

// Runs worker over [0, k), then surfaces any failure of a chunk on the
// calling thread.
template <class W>
inline void run_worker(W& worker, std::size_t k) {
  parallel_for(0, k, worker);
  worker.errors.rethrow_first();
}

// Adaptive loop of the direction-based depths. One batch is evaluated by
// `batch(seed)`, which returns the batch's extreme; `better(a, b)` is true when
// a improves on b (smaller for a running minimum, larger for a maximum).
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
    const double b = batch(batch_seed);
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

// ---------------------------------------------------------------------------
// Boundary helpers (R thread only).

using ConstMap = Eigen::Map<const Eigen::MatrixXd>;

// View of an R numeric matrix as a column-major Eigen matrix, without a copy.
inline ConstMap as_map(const Rcpp::NumericMatrix& m) {
  return ConstMap(m.begin(), m.nrow(), m.ncol());
}

// Dense copy of the data cloud. Eigen counts elements in 64 bits, so n * d
// may exceed 2^31.
inline Eigen::MatrixXd dense_copy(const ConstMap& m) {
  return Eigen::MatrixXd(m);
}

inline Eigen::VectorXd row_copy(const ConstMap& m, Eigen::Index i) {
  return m.row(i).transpose();
}

inline void check_same_columns(const ConstMap& x, const ConstMap& data) {
  if (x.cols() != data.cols())
    Rcpp::stop("x and data must have the same number of columns.");
}

inline void check_tol(double tol) {
  if (!(tol > 0.0 && tol < 1.0)) Rcpp::stop("tol must be in (0, 1).");
}

inline void check_batch_size(int batch_size) {
  if (batch_size < 1) Rcpp::stop("batch_size must be >= 1.");
}

inline void check_patience(int patience) {
  if (patience < 1) Rcpp::stop("patience must be >= 1.");
}

// Random directions need at least one coordinate.
inline void check_has_columns(const ConstMap& data) {
  if (data.cols() < 1) Rcpp::stop("x and data must have at least one column.");
}

// Evaluates `one(point, seed_of_point)` for every row of x, in order,
// polling for an interrupt before each row (the clock read every `every`
// rows, for routines whose rows are very short).
template <class OnePoint>
inline Rcpp::NumericVector for_each_row(const ConstMap& x, OnePoint&& one,
                                        unsigned every = 1) {
  Rcpp::NumericVector out(x.rows());
  InterruptPoll poll(every);
  for (Eigen::Index i = 0; i < x.rows(); ++i) {
    poll();
    const Eigen::VectorXd point = row_copy(x, i);
    out[i] = one(point, static_cast<std::size_t>(i));
  }
  return out;
}

}  // namespace varnex

#endif  // VARNEX_PARALLEL_H
