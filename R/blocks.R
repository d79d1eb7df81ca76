# The driver of long runs. The query rows are evaluated in blocks, one native
# call per block, from an R loop: between blocks R can act on an interrupt and
# update a progress bar, and with a future plan the blocks go to the plan's
# workers. A block whose first row is i (0-based) gets the seed
# block_seed(seed, i); since the native routines give row j of a call the
# seed of the call plus 10000 * j, every row keeps the seed it has in one call
# over all rows, and the result does not depend on how the rows are divided.

# Seconds one block should take when the block size adapts: long enough that
# the per-call cost vanishes, short enough that interrupts and the progress
# bar respond promptly.
block_target_seconds <- 0.25

# The block function of an exact depth routine taking (x, data): the
# spatial depth.
exact_block <- function(routine, data) {
  force(routine)
  force(data)
  compute <- function(rows, first_row) routine(rows, data)
  attr(compute, "row_seconds") <- spatial_row_seconds(dim(data))
  compute
}

spatial_row_seconds <- function(dims) 4e-5 + 6e-9 * dims[[1L]] * dims[[2L]]

# Evaluates `compute(rows, first_row)` over the rows of x in blocks and
# returns one value per row. Rows with missing values are skipped (NA in the
# result); blocks never span them, so every evaluated row keeps its seed.
# When the run stops early (an interrupt, a worker that keeps failing) the
# condition carries the rows finished so far; with the option
# varnex.checkpoint they are also on disk and skipped by the next equal call.
run_blocks <- function(x, compute) {
  n <- nrow(x)
  todo <- which(rowSums(is.na(x)) == 0)
  if (length(todo) == 0L) {
    # Still one native call, so that its own argument checks speak.
    compute(x[0L, , drop = FALSE], 0)
    return(rep(NA_real_, n))
  }
  state <- new.env(parent = emptyenv())
  state$out <- rep(NA_real_, n)
  state$done <- rep(FALSE, n)
  state$store <- open_checkpoint(x, compute)
  if (!is.null(state$store)) {
    saved <- read_checkpoint(state$store, n)
    state$out[saved$rows] <- saved$values
    state$done[saved$rows] <- TRUE
    todo <- todo[!state$done[todo]]
    if (length(todo) == 0L) {
      return(state$out)
    }
  }
  runs <- unname(split(todo, cumsum(c(1L, diff(todo) != 1L))))
  target <- distributed_target(compute, length(todo))
  tryCatch(
    if (is.null(target)) {
      run_sequential(x, runs, compute, state)
    } else {
      run_distributed(x, runs, compute, state, target)
    },
    interrupt = function(cnd) {
      stop_partial("The run was interrupted", c("varnex_interrupt", "interrupt"), state)
    }
  )
  state$out
}

# Ends a run that could not finish with a condition of the given classes
# that carries the rows computed so far: `values` (one per query row, NA
# where not computed) and `done` (TRUE where computed).
stop_partial <- function(message, class, state) {
  computed <- sum(state$done)
  message <- sprintf("%s; %d rows were computed (in the condition's `values`, `done`)%s.",
                     message, computed,
                     if (is.null(state$store)) "" else ", and saved in the checkpoint folder")
  cnd <- structure(
    class = unique(c(class, "varnex_partial", "condition")),
    list(message = message, call = NULL, values = state$out, done = state$done)
  )
  stop(cnd)
}

run_sequential <- function(x, runs, compute, state) {
  fixed <- block_size_option()
  size <- if (is.null(fixed)) 1L else fixed
  total <- sum(lengths(runs))
  bar <- start_progress(total)
  signal <- progress_signaller(total)
  clearing_progress(bar, with_threads(session_threads(), {
    done <- 0L
    for (run in runs) {
      pos <- 1L
      while (pos <= length(run)) {
        # In doubles: pos + size overflows R's integers for large sizes.
        rows <- run[pos:min(length(run), pos + as.double(size) - 1)]
        started <- proc.time()[["elapsed"]]
        values <- compute(x[rows, , drop = FALSE], rows[1L] - 1L)
        if (is.null(fixed)) {
          size <- next_block_size(size, proc.time()[["elapsed"]] - started)
        }
        finish_block(state, rows, values)
        pos <- pos + length(rows)
        done <- done + length(rows)
        signal(length(rows))
        update_progress(bar, done)
        check_interrupt()
      }
    }
  }))
}

# Records the values of a finished block, in the result and the checkpoint.
finish_block <- function(state, rows, values) {
  state$out[rows] <- values
  state$done[rows] <- TRUE
  if (!is.null(state$store)) {
    write_checkpoint(state$store, rows, values)
  }
}

# Grows or shrinks the block toward block_target_seconds, by at most a factor
# of 4 per step so that one unusually fast or slow block does not mislead it.
next_block_size <- function(size, seconds) {
  wanted <- if (seconds <= 0) size * 4 else size * block_target_seconds / seconds
  wanted <- min(max(wanted, size / 4), size * 4)
  as.integer(max(1, min(floor(wanted), .Machine$integer.max / 8)))
}

# Acts on a pending user interrupt now. R checks for one only every so many
# evaluations, which a loop of few long native calls takes seconds to reach;
# Sys.sleep() checks at once, and sleeping 0 seconds costs nothing.
check_interrupt <- function() {
  Sys.sleep(0)
}

block_size_option <- function() {
  size <- getOption("varnex.block_size")
  if (is.null(size)) {
    return(NULL)
  }
  if (!is.numeric(size) || length(size) != 1L || is.na(size) || size != trunc(size) ||
      size < 1 || size > .Machine$integer.max) {
    abort_varnex("Option `varnex.block_size` must be NULL or a single whole number >= 1.",
                 "varnex_error_option")
  }
  as.integer(size)
}

# A cli progress bar, or NULL when none is wanted. By default only interactive
# sessions get one, and cli shows it only once the run has lasted a while.
# The bar is an environment holding cli's id, so that clearing it early
# (clearing_progress()) silences later updates.
start_progress <- function(total, envir = parent.frame()) {
  show <- getOption("varnex.progress")
  show <- if (is.null(show)) interactive() else isTRUE(show)
  if (!show) {
    return(NULL)
  }
  bar <- new.env(parent = emptyenv())
  bar$id <- cli::cli_progress_bar("Computing depth", total = total, clear = TRUE,
                                  .envir = envir)
  bar
}

# One progressr signal per finished block, when progressr is installed and
# progress is not switched off: progressr's handlers (set by the user with
# progressr::handlers() or with_progress()) draw it, from a plan's workers
# too, since the blocks are counted here as they come back.
progress_signaller <- function(total) {
  if (isFALSE(getOption("varnex.progress")) || !requireNamespace("progressr", quietly = TRUE)) {
    return(function(amount) invisible(NULL))
  }
  p <- progressr::progressor(steps = total, envir = parent.frame())
  function(amount) p(amount = amount)
}

update_progress <- function(bar, done) {
  if (!is.null(bar) && !is.null(bar$id)) {
    cli::cli_progress_update(id = bar$id, set = done, force = FALSE)
  }
}

# Evaluates `code` and erases the bar as soon as an error or an interrupt is
# signalled, before anything is printed: R's top level prints the error
# message or, after Ctrl-C, a newline before it unwinds the frames, so a bar
# closed only on exit stayed on screen above the prompt.
clearing_progress <- function(bar, code) {
  if (is.null(bar)) {
    return(code)
  }
  clear <- function(cnd) {
    if (!is.null(bar$id)) {
      id <- bar$id
      bar$id <- NULL
      cli::cli_progress_done(id = id, result = "clear")
    }
  }
  withCallingHandlers(code, error = clear, interrupt = clear)
}
