# The number of shared directions: NULL (per-point draws) or a whole number
# of at least 1, which excludes an explicit exact = TRUE.
check_directions <- function(directions, exact, call) {
  if (is.null(directions)) {
    return(NULL)
  }
  directions <- check_count(directions, "directions", min = 1, call = call)
  if (isTRUE(exact)) {
    abort_varnex("Give either `exact = TRUE` or `directions`, not both.",
                 "varnex_error_argument", call)
  }
  directions
}

# The search: NULL (chosen by refined_search()), "refined" or "random";
# "refined" excludes an explicit exact = TRUE.
check_search <- function(search, exact, call) {
  if (is.null(search)) {
    return(NULL)
  }
  if (!is.character(search) || length(search) != 1L || is.na(search) ||
      !search %in% c("refined", "random")) {
    abort_varnex("`search` must be NULL, \"refined\" or \"random\".", "varnex_error_argument",
                 call)
  }
  if (search == "refined" && isTRUE(exact)) {
    abort_varnex("Give either `exact = TRUE` or `search = \"refined\"`, not both.",
                 "varnex_error_argument", call)
  }
  search
}

# Whether the estimate is the refined search: asked for, or by default in
# three or more dimensions unless `directions` asks for shared random
# directions alone.
refined_search <- function(search, directions, d) {
  if (!is.null(search)) {
    return(search == "refined")
  }
  is.null(directions) && d >= 3L
}

# Checked settings of the direction-based depths, in the routines' order.
direction_params <- function(tol, batch_size, min_batches, patience, call) {
  params <- list(
    tol = check_tolerance(tol, call),
    batch_size = check_count(batch_size, "batch_size", min = 1, call = call),
    min_batches = check_count(min_batches, "min_batches", call = call),
    patience = check_count(patience, "patience", min = 1, call = call)
  )
  # The search ends after 500 batches, or min_batches if that is larger.
  check_draw_budget(params$batch_size, max(500, params$min_batches), call)
  params
}
