// Eigen, set up for the package: its products run on the calling thread.
#ifndef VARNEX_EIGEN_CONFIG_H
#define VARNEX_EIGEN_CONFIG_H

// Also where OpenMP is enabled by the compiler flags of the build: OpenMP
// threads started before a fork leave the forked child hanging (see
// Makevars).
#ifndef EIGEN_DONT_PARALLELIZE
#define EIGEN_DONT_PARALLELIZE
#endif
#include <Eigen/Dense>

#endif  // VARNEX_EIGEN_CONFIG_H
