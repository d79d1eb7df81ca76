# The one way into the native routines. The R layer checks what it can judge
# before a call; whatever error a routine still signals (an argument check
# only it makes, a failed conversion, exhausted memory) is re-raised here as
# a varnex error: the classes "varnex_error_native" and "varnex_error" before
# the routine's own ones ("Rcpp::exception", "Rcpp::not_compatible",
# "std::bad_alloc", ... then "C++Error", "error", "condition"), so handlers
# written for either kind still catch it, and the message unchanged. An
# interrupt is not an error and passes as it is.

# `routine` wrapped so. `call`, when given, is the user's call, reported in
# place of the internal one that invoked the routine.
native <- function(routine, call = NULL) {
  force(routine)
  user_call <- !is.null(call)
  # A call made through do.call() holds the data themselves, and this
  # function travels with every block sent to a future worker: such a call
  # is cut down to the function's name, or to nothing when the function
  # itself stands in it.
  if (user_call && length(serialize(call, NULL)) > 10000) {
    call <- if (is.symbol(call[[1L]])) call[1L] else NULL
  }
  wrapped <- function(...) {
    # The arguments are evaluated first, so that only the routine's own
    # failures are re-raised as native ones.
    list(...)
    tryCatch(routine(...), error = function(e) stop(native_error(e, user_call, call)))
  }
  # Which routine it wraps, for those that judge a call by its routine (the
  # cost estimate of a distributed run).
  attr(wrapped, "routine") <- routine
  wrapped
}

# The routine behind a function that native() may have wrapped.
unwrap_native <- function(f) attr(f, "routine", exact = TRUE) %||% f

native_error <- function(e, user_call = FALSE, call = NULL) {
  class(e) <- unique(c("varnex_error_native", "varnex_error", class(e)))
  if (user_call) {
    e["call"] <- list(call)
  }
  e
}
