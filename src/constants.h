// Constants shared by the depth routines.
#ifndef VARNEX_CONSTANTS_H
#define VARNEX_CONSTANTS_H

namespace varnex {

// Absolute "numerically zero" threshold, always compared strictly.
constexpr double kZero = 1e-10;

// Upper limit of batches for the direction-based depths.
constexpr int kMaxDirectionBatches = 500;

}  // namespace varnex

#endif  // VARNEX_CONSTANTS_H
