// Spatial depth: one minus the length of the mean unit vector from the
// observations to the query point. Exact; parallel over the observations.
#include <algorithm>

#include "varnex_parallel.h"

namespace varnex {

// Result slots of the spatial worker: slot k holds the sum of the unit
// vectors of the chunk that begins at observation k (d doubles from k * d on),
// the number of observations that contributed and the chunk's length (0 when
// no chunk begins at k). The many-point loop keeps
// one set for all its points: allocating and clearing n * d doubles for every
// point was a sizeable share of the work of one point.
// Only slots with a positive count are read, and the reduction clears the
// counts as it reads them, so a set is ready for the next point without
// touching the sums. Offsets are 64-bit, so n * d may exceed 2^31.
struct SpatialSlots {
  struct Count {
    int used;    // observations that contributed
    int length;  // of the chunk
  };
  std::vector<double> sums;
  std::vector<Count> counts;

  explicit SpatialSlots(const Eigen::MatrixXd& data)
      : sums(static_cast<std::size_t>(data.rows()) *
             static_cast<std::size_t>(data.cols())),
        counts(static_cast<std::size_t>(data.rows()), Count{0, 0}) {}
};

namespace {

// Observations handled together: small enough for the stack, large enough
// for the distance and division loops to run on full SIMD packets.
constexpr Eigen::Index kBlock = 64;
// Coordinates accumulated together, in registers: a running sum kept in
// memory would make every addition wait for the store of the previous one.
constexpr std::size_t kGroup = 8;
static_assert(kGroup == 8, "accumulate_group spells out eight running sums");

using BlockMap = Eigen::Map<Eigen::ArrayXd>;
using ConstBlockMap = Eigen::Map<const Eigen::ArrayXd>;

// Adds the unit-vector components unit[jj][k] of the counted observations k
// of a block, in order of k, to the running sums r[0..g). The eight running
// sums are spelled out so that they stay in registers; lanes at or beyond g
// are added but never stored.
inline void accumulate_group(const double (&unit)[kGroup][kBlock], const double* dist,
                             Eigen::Index b, double* r, std::size_t g) {
  double a[kGroup];
  for (std::size_t jj = 0; jj < kGroup; ++jj) a[jj] = jj < g ? r[jj] : 0.0;
  double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
  double a4 = a[4], a5 = a[5], a6 = a[6], a7 = a[7];
  for (Eigen::Index k = 0; k < b; ++k) {
    if (dist[k] < kZero) continue;  // too close to have a direction
    a0 += unit[0][k];
    a1 += unit[1][k];
    a2 += unit[2][k];
    a3 += unit[3][k];
    a4 += unit[4][k];
    a5 += unit[5][k];
    a6 += unit[6][k];
    a7 += unit[7][k];
  }
  const double sums[kGroup] = {a0, a1, a2, a3, a4, a5, a6, a7};
  for (std::size_t jj = 0; jj < g; ++jj) r[jj] = sums[jj];
}

}  // namespace

// Sums the unit vectors of one chunk of observations into the slot of the
// chunk's first index. Each coordinate of the sum is accumulated over the
// observations in increasing order, as one observation after another would;
// blocking only changes when the terms are computed. The body allocates
// nothing on the heap, so it cannot throw inside a thread.
struct SpatialWorker : public RcppParallel::Worker {
  const Eigen::MatrixXd& data;
  const Eigen::VectorXd& x;
  const int n;
  const int d;
  SpatialSlots& slots;

  SpatialWorker(const Eigen::MatrixXd& data_, const Eigen::VectorXd& x_,
                SpatialSlots& slots_)
      : data(data_),
        x(x_),
        n(static_cast<int>(data_.rows())),
        d(static_cast<int>(data_.cols())),
        slots(slots_) {}

  void operator()(std::size_t begin, std::size_t end) override {
    const std::size_t dd = static_cast<std::size_t>(d);
    const std::size_t stride = static_cast<std::size_t>(data.rows());  // column-major
    const double* const base = data.data();
    double* const r = slots.sums.data() + begin * dd;
    std::fill(r, r + dd, 0.0);
    int c = 0;

    double ss[kBlock];
    double dist[kBlock];
    double unit[kGroup][kBlock];
    // Lanes that no coordinate fills are added but never stored; give them a
    // value once. (With d > kGroup the last group's spare lanes hold values of
    // earlier groups.)
    for (std::size_t jj = std::min(dd, kGroup); jj < kGroup; ++jj)
      std::fill(unit[jj], unit[jj] + kBlock, 0.0);
    ChunkCancel cancel;
    for (std::size_t i0 = begin; i0 < end; i0 += kBlock) {
      if (cancel.stop()) return;
      const Eigen::Index b =
          static_cast<Eigen::Index>(std::min<std::size_t>(kBlock, end - i0));
      // Squared distances, the coordinates summed in order.
      BlockMap ssb(ss, b);
      ssb.setZero();
      for (std::size_t j = 0; j < dd; ++j) {
        const ConstBlockMap col(base + j * stride + i0, b);
        ssb += (x[j] - col).square();
      }
      BlockMap distb(dist, b);
      distb = ssb.sqrt();
      for (std::size_t j0 = 0; j0 < dd; j0 += kGroup) {
        const std::size_t g = std::min(kGroup, dd - j0);
        for (std::size_t jj = 0; jj < g; ++jj) {
          const ConstBlockMap col(base + (j0 + jj) * stride + i0, b);
          BlockMap(unit[jj], b) = (x[j0 + jj] - col) / distb;
        }
        accumulate_group(unit, dist, b, r + j0, g);
      }
      for (Eigen::Index k = 0; k < b; ++k)
        if (!(dist[k] < kZero)) ++c;
    }
    slots.counts[begin] = SpatialSlots::Count{c, static_cast<int>(end - begin)};
  }
};

// Depth of one point with the given slots, whose counts must all be zero;
// they are zero again on return.
double spatial_depth_single(const Eigen::MatrixXd& data, const Eigen::VectorXd& x,
                            SpatialSlots& slots) {
  SpatialWorker worker(data, x, slots);
  parallel_for(0, static_cast<std::size_t>(worker.n), worker);

  const std::size_t d = static_cast<std::size_t>(worker.d);
  std::vector<double> total(d, 0.0);
  long long m = 0;
  std::uint64_t covered = 0;
  for (std::size_t k = 0; k < slots.counts.size(); ++k) {
    const SpatialSlots::Count count = slots.counts[k];
    if (count.length == 0) continue;
    covered += static_cast<std::uint64_t>(count.length);
    slots.counts[k] = SpatialSlots::Count{0, 0};
    if (count.used <= 0) continue;
    const double* slot = slots.sums.data() + k * d;
    for (std::size_t j = 0; j < d; ++j) total[j] += slot[j];
    m += count.used;
  }
  check_covered(covered, slots.counts.size());
  if (m == 0) return 0.0;
  double ss = 0.0;
  for (std::size_t j = 0; j < d; ++j) {
    const double mean = total[j] / static_cast<double>(m);
    ss += mean * mean;
  }
  return 1.0 - std::sqrt(ss);
}

}  // namespace varnex

// [[Rcpp::export]]
Rcpp::NumericVector spatial_depth_cpp(Rcpp::NumericMatrix x, Rcpp::NumericMatrix data) {
  using namespace varnex;
  const ConstMap xm = as_map(x);
  const ConstMap dm = as_map(data);
  check_same_columns(xm, dm);
  check_rows(dm, 2, "data must have at least 2 rows.");
  const Eigen::MatrixXd X = dense_copy(dm);
  SpatialSlots slots(X);
  return for_each_row(xm, [&](const Eigen::VectorXd& point, std::size_t) {
    return spatial_depth_single(X, point, slots);
  });
}
