// The boundary between R and the depth routines: views of R's matrices,
// argument checks, the loop over query points, and the translation of
// failures into R's errors and interrupts. Everything R-specific lives here;
// the other headers are plain C++ and run on any thread.
#ifndef VARNEX_R_BOUNDARY_H
#define VARNEX_R_BOUNDARY_H

#include <RcppEigen.h>

#include <cstddef>
#include <string>

#include "interrupts.h"
#include "parallel_loop.h"

namespace varnex {

// Ask R whether the user has asked to stop. The check runs in a top-level
// context of its own, so R's jump for the interrupt ends there instead of
// unwinding C++ frames. R's interrupt is consumed; at_boundary raises it
// again on the way out.
namespace boundary_detail {
inline void check_interrupt_fn(void*) {
  R_CheckUserInterrupt();
}

inline bool r_interrupt_pending() {
  return R_ToplevelExec(check_interrupt_fn, nullptr) == FALSE;
}
}  // namespace boundary_detail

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

// A depth defined only on `needed` or more observations; `message` says why.
inline void check_rows(const ConstMap& data, Eigen::Index needed, const char* message) {
  if (data.rows() < needed) Rcpp::stop(message);
}

// The opening checks of the routines that draw at random, always in this
// order so that one input gives one error: x and data of one width, the
// observations the depth needs, then the settings of the adaptive loop.
inline void check_draw_inputs(const ConstMap& x, const ConstMap& data,
                              Eigen::Index rows_needed, const char* rows_message,
                              double tol, int batch_size) {
  check_same_columns(x, data);
  check_rows(data, rows_needed, rows_message);
  check_tol(tol);
  check_batch_size(batch_size);
}

// The same for the depths over random directions, which also stop on a
// patience and draw their directions in at least one coordinate.
inline void check_direction_inputs(const ConstMap& x, const ConstMap& data,
                                   Eigen::Index rows_needed, const char* rows_message,
                                   double tol, int batch_size, int patience) {
  check_draw_inputs(x, data, rows_needed, rows_message, tol, batch_size);
  check_patience(patience);
  check_has_columns(data);
}

// Runs `body` on the R thread and turns the failures raised below the
// boundary into their R forms: an interrupt into Rcpp's interrupt exception,
// which the routine's wrapper turns into R's interrupt, and a loop that lost
// chunks into an R error.
// Installs R's interrupt check for the polls below it.
template <class Body>
inline auto at_boundary(Body&& body) -> decltype(body()) {
  set_interrupt_question(&boundary_detail::r_interrupt_pending);
  try {
    return body();
  } catch (const Interrupted&) {
    throw Rcpp::internal::InterruptedException();
  } catch (const IncompleteLoop& e) {
    Rcpp::stop(std::string(e.what()));
  }
}

// Evaluates `one(point, seed_of_point)` for every row of x, in order,
// polling for an interrupt before each row (the clock read every `every`
// rows, for routines whose rows are very short).
template <class OnePoint>
inline Rcpp::NumericVector for_each_row(const ConstMap& x, OnePoint&& one,
                                        unsigned every = 1) {
  Rcpp::NumericVector out(x.rows());
  at_boundary([&] {
    InterruptPoll poll(every);
    for (Eigen::Index i = 0; i < x.rows(); ++i) {
      poll();
      const Eigen::VectorXd point = row_copy(x, i);
      out[i] = one(point, static_cast<std::size_t>(i));
    }
  });
  return out;
}

}  // namespace varnex

#endif  // VARNEX_R_BOUNDARY_H
