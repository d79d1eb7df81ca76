// Shared machinery of the depth routines, one header per concept:
//
//   mt19937.h        the random engine
//   seeding_lanes.h  its seeding for many seeds at once
//   streams.h        the random streams of a batch's chunks
//   directions.h     seeds of query points, random unit directions
//   projections.h    projections on a direction and their order
//   back_end.h       back end and thread count of the loops
//   parallel_loop.h  the parallel loop and the worker contract
//   draw_worker.h    the worker of a batch of random draws
//   interrupts.h     polling for an interrupt
//   batches.h        the adaptive batch loop
//   r_boundary.h     everything that touches R
//
// Only r_boundary.h touches R; everything below it works on plain C++/Eigen
// types so that worker threads never do.
#ifndef VARNEX_PARALLEL_H
#define VARNEX_PARALLEL_H

// Eigen's set-up comes before any other header includes Eigen.
#include "back_end.h"
#include "batches.h"
#include "constants.h"
#include "directions.h"
#include "draw_worker.h"
#include "eigen_config.h"
#include "interrupts.h"
#include "mt19937.h"
#include "parallel_loop.h"
#include "projections.h"
#include "r_boundary.h"
#include "seeding_lanes.h"
#include "streams.h"

#endif  // VARNEX_PARALLEL_H
