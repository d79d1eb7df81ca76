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

# Runs a Monte Carlo routine over all query rows with the given seed.
run_monte_carlo <- function(routine, x, data, params, seed) {
  run_blocks(x, monte_carlo_block(routine, data, params, seed))
}

# The function that evaluates one block of a Monte Carlo depth. It is built
# here, in a small environment, because it travels to the workers of a future
# plan together with everything its environment holds.
monte_carlo_block <- function(routine, data, params, seed) {
  force(routine)
  force(data)
  force(seed)
  p <- unname(params)
  function(rows, first_row) {
    routine(rows, data, p[[1L]], p[[2L]], p[[3L]], p[[4L]], block_seed(seed, first_row))
  }
}

# The same for an exact depth routine taking (x, data).
exact_block <- function(routine, data) {
  force(routine)
  force(data)
  function(rows, first_row) routine(rows, data)
}

# Evaluates `compute(rows, first_row)` over the rows of x in blocks and
# returns one value per row. Rows with missing values are skipped (NA in the
# result); blocks never span them, so every evaluated row keeps its seed.
run_blocks <- function(x, compute) {
  n <- nrow(x)
  out <- rep(NA_real_, n)
  todo <- which(rowSums(is.na(x)) == 0)
  if (length(todo) == 0L) {
    # Still one native call, so that its own argument checks speak.
    compute(x[0L, , drop = FALSE], 0)
    return(out)
  }
  workers <- distributed_workers()
  if (workers > 0 && !isTRUE(getOption("varnex.future"))) {
    # A plan costs its start-up (about half a second per wave) on every call:
    # time the first row here and keep the run here if it would end soon.
    first <- todo[1L]
    started <- proc.time()[["elapsed"]]
    out[first] <- with_threads(session_threads(), compute(x[first, , drop = FALSE], first - 1L))
    todo <- todo[-1L]
    if ((proc.time()[["elapsed"]] - started) * length(todo) < session_seconds) {
      workers <- 0
    }
    if (length(todo) == 0L) {
      return(out)
    }
  }
  runs <- unname(split(todo, cumsum(c(1L, diff(todo) != 1L))))
  if (workers > 0) {
    run_distributed(x, runs, compute, out, workers)
  } else {
    run_sequential(x, runs, compute, out)
  }
}

# Under a future plan, a run that this session would finish within this
# many seconds (judged by its first row) stays in the session.
session_seconds <- 1

run_sequential <- function(x, runs, compute, out) {
  fixed <- block_size_option()
  size <- if (is.null(fixed)) 1L else fixed
  bar <- start_progress(sum(lengths(runs)))
  done <- 0L
  clearing_progress(bar, with_threads(session_threads(), {
    for (run in runs) {
      pos <- 1L
      while (pos <= length(run)) {
        # In doubles: pos + size overflows R's integers for large sizes.
        rows <- run[pos:min(length(run), pos + as.double(size) - 1)]
        started <- proc.time()[["elapsed"]]
        out[rows] <- compute(x[rows, , drop = FALSE], rows[1L] - 1L)
        if (is.null(fixed)) {
          size <- next_block_size(size, proc.time()[["elapsed"]] - started)
        }
        pos <- pos + length(rows)
        done <- done + length(rows)
        update_progress(bar, done)
        check_interrupt()
      }
    }
  }))
  out
}

# Grows or shrinks the block toward block_target_seconds, by at most a factor
# of 4 per step so that one unusually fast or slow block does not mislead it.
next_block_size <- function(size, seconds) {
  wanted <- if (seconds <= 0) size * 4 else size * block_target_seconds / seconds
  wanted <- min(max(wanted, size / 4), size * 4)
  as.integer(max(1, min(floor(wanted), .Machine$integer.max / 8)))
}

# Number of future workers to spread blocks over (Inf for schedulers without
# a fixed number), or 0 to stay in this process. The future framework is consulted only when it is loaded (a user
# who set a plan has loaded it) or when the option varnex.future asks for it.
distributed_workers <- function() {
  use <- getOption("varnex.future")
  if (!is.null(use) && !(is.logical(use) && length(use) == 1L && !is.na(use))) {
    abort_varnex("Option `varnex.future` must be NULL, TRUE or FALSE.", "varnex_error_option")
  }
  if (isFALSE(use) || (is.null(use) && !isNamespaceLoaded("future"))) {
    return(0)
  }
  if (!requireNamespace("future", quietly = TRUE) ||
      !requireNamespace("future.apply", quietly = TRUE)) {
    if (isTRUE(use)) {
      abort_varnex("Option `varnex.future` is TRUE but the packages future and future.apply are not both installed.",
                   "varnex_error_option")
    }
    return(0)
  }
  workers <- future::nbrOfWorkers()
  if (isTRUE(use) || workers > 1) workers else 0
}

# Runs the blocks on the workers of the current future plan, in waves of one
# block per worker; between waves R can act on an interrupt and the progress
# bar moves.
run_distributed <- function(x, runs, compute, out, workers) {
  total <- sum(lengths(runs))
  per_wave <- if (is.finite(workers)) as.integer(workers) else 8L
  size <- block_size_option()
  if (is.null(size)) {
    size <- max(1L, as.integer(ceiling(total / (4 * per_wave))))
  }
  blocks <- unlist(lapply(runs, function(run) {
    unname(split(run, ceiling(seq_along(run) / size)))
  }), recursive = FALSE)
  if (!is.finite(workers)) {
    per_wave <- length(blocks)
  }
  threads <- worker_threads(workers)
  bar <- start_progress(total)
  done <- 0L
  clearing_progress(bar, for (wave in split(seq_along(blocks), ceiling(seq_along(blocks) / per_wave))) {
    tasks <- lapply(blocks[wave], function(rows) {
      list(x = x[rows, , drop = FALSE], first_row = rows[1L] - 1L)
    })
    values <- future.apply::future_lapply(
      tasks, run_block_task, compute = compute, threads = threads,
      future.seed = NULL, future.packages = "varnex", future.scheduling = 1
    )
    for (k in seq_along(wave)) {
      out[blocks[[wave[k]]]] <- values[[k]]
    }
    done <- done + sum(lengths(blocks[wave]))
    update_progress(bar, done)
    check_interrupt()
  })
  out
}

# Acts on a pending user interrupt now. R checks for one only every so many
# evaluations, which a loop of few long native calls takes seconds to reach;
# Sys.sleep() checks at once, and sleeping 0 seconds costs nothing.
check_interrupt <- function() {
  Sys.sleep(0)
}

# One block on a future worker, with the worker's thread limit in force for
# the duration of the block only.
run_block_task <- function(task, compute, threads) {
  with_threads(threads, compute(task$x, task$first_row))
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
