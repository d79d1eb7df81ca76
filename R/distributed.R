# Blocks on the workers of a future plan. The session keeps at most one
# block in flight per worker and collects blocks as they finish, so a slow
# block holds up nobody. The block function (with the data cloud in its
# environment) is serialized once per call; on persistent workers (cluster,
# multisession) it travels only with the first block each worker gets and is
# kept there under a key, so later blocks carry their rows only. A block
# whose worker dies is sent again, after the plan's workers are restarted.

# A run that this session would finish within this many seconds (by the
# estimate of its cost) stays in the session.
session_seconds <- 1

# Attempts per block before the run gives up on a failing worker.
block_attempts <- 3L

# Seconds of work per block on persistent workers (a round trip costs a few
# hundredths of a second there) and on scheduler jobs (a job costs seconds).
worker_block_seconds <- 2
job_block_seconds <- 30

# Where a run goes: NULL to stay in the session, otherwise a list describing
# the plan. The option varnex.future = TRUE sends every run to the plan;
# otherwise a run goes there when the plan has workers to offer (more than
# one, or a scheduler) and the estimate of its cost in this session is at
# least session_seconds. Block functions without a cost estimate stay here.
distributed_target <- function(compute, rows) {
  use <- future_option()
  if (!future_wanted(use)) {
    return(NULL)
  }
  strategy <- future::plan()
  scheduler <- inherits(strategy, "batchtools")
  workers <- future::nbrOfWorkers()
  seconds <- estimated_seconds(compute, rows)
  if (!isTRUE(use)) {
    if (inherits(strategy, "sequential") || (workers <= 1 && !scheduler) ||
        is.na(seconds) || seconds < session_seconds) {
      return(NULL)
    }
  }
  list(
    workers = workers,
    scheduler = scheduler,
    # Persistent workers keep the block function between blocks; others
    # (scheduler jobs, forked processes) get it with every block.
    persistent = inherits(strategy, "cluster"),
    seconds = seconds,
    threads = worker_threads(workers, strategy)
  )
}

future_option <- function() {
  use <- getOption("varnex.future")
  if (!is.null(use) && !is_scalar(use, is.logical)) {
    abort_varnex("Option `varnex.future` must be NULL, TRUE or FALSE.", "varnex_error_option")
  }
  use
}

# Whether a plan may take the run at all: not when the option says FALSE,
# nor, unless it says TRUE, when future is not loaded (no plan was set) or
# not installed. An option of TRUE without future installed is an error.
future_wanted <- function(use) {
  if (isFALSE(use) || (is.null(use) && !isNamespaceLoaded("future"))) {
    return(FALSE)
  }
  if (!requireNamespace("future", quietly = TRUE)) {
    if (isTRUE(use)) {
      abort_varnex("Option `varnex.future` is TRUE but the package future is not installed.",
                   "varnex_error_option")
    }
    return(FALSE)
  }
  TRUE
}

# Seconds the rows would take in this session: the block function's
# single-thread estimate per row, shared among this session's threads. NA
# when the function carries no estimate.
estimated_seconds <- function(compute, rows) {
  per_row <- attr(compute, "row_seconds", exact = TRUE)
  if (is.null(per_row)) {
    return(NA_real_)
  }
  threads <- effective_threads(session_threads()) %||% backend_cores()
  rows * per_row / threads
}

# The blocks of a distributed run: a fixed size from varnex.block_size, or
# sized from the estimate so that each carries several round trips' worth of
# work, with at most four blocks per worker.
distributed_blocks <- function(runs, target) {
  total <- sum(lengths(runs))
  size <- block_size_option()
  if (is.null(size)) {
    per_block <- if (target$scheduler) job_block_seconds else worker_block_seconds
    count <- if (is.na(target$seconds)) Inf else ceiling(target$seconds / per_block)
    if (is.finite(target$workers)) {
      count <- min(count, 4 * target$workers)
    }
    count <- max(1, min(count, total), if (is.finite(target$workers)) target$workers else 1)
    size <- max(1L, as.integer(ceiling(total / count)))
  }
  unlist(lapply(runs, function(run) {
    unname(split(run, ceiling(seq_along(run) / size)))
  }), recursive = FALSE)
}

run_distributed <- function(x, runs, compute, state, target) {
  blocks <- distributed_blocks(runs, target)
  run <- block_queue(blocks, target)
  call <- list(
    key = call_key(compute),
    payload = serialize(compute, NULL),
    version = as.character(utils::packageVersion("varnex")),
    threads = target$threads
  )
  total <- sum(lengths(blocks))
  bar <- start_progress(total)
  signal <- progress_signaller(total)
  done <- 0L
  clearing_progress(bar, while (length(run$queue) > 0L || length(run$flight) > 0L) {
    launch_blocks(run, x, blocks, call, target, state)
    if (length(run$flight) == 0L && !is.null(run$failure)) {
      # Every block in flight is back: start the workers afresh (a dead one
      # is replaced) and go on.
      restart_plan(target)
      run$carried <- 0L
      run$failure <- NULL
      next
    }
    # A dead worker shows as a FutureError here or when the value is read.
    polled <- lapply(run$flight, function(f) {
      tryCatch(future::resolved(f$future), FutureError = function(e) e)
    })
    ready <- vapply(polled, function(p) !isFALSE(p), logical(1))
    if (!any(ready)) {
      Sys.sleep(0.01)
      next
    }
    for (k in which(ready)) {
      rows <- collect_block(run, k, polled[[k]], blocks, call, state)
      if (!is.null(rows)) {
        done <- done + rows
        signal(rows)
        update_progress(bar, done)
      }
    }
    run$flight <- run$flight[!ready]
    check_interrupt()
  })
}

# The bookkeeping of a distributed run: the blocks waiting (`queue`), the
# attempts at each block, the futures in `flight` (at most `in_flight_max`),
# how many futures `carried` the block function since the workers last
# started, and the last `failure` of a worker since then.
block_queue <- function(blocks, target) {
  run <- new.env(parent = emptyenv())
  run$in_flight_max <- if (is.finite(target$workers)) {
    max(1L, as.integer(target$workers))
  } else {
    length(blocks)
  }
  run$queue <- seq_along(blocks)
  run$attempts <- integer(length(blocks))
  run$flight <- list()
  run$carried <- 0L
  run$failure <- NULL
  run
}

# Sends blocks from the head of the queue while workers are free, none has
# failed since the workers last started, and blocks wait.
launch_blocks <- function(run, x, blocks, call, target, state) {
  while (is.null(run$failure) && length(run$queue) > 0L &&
         length(run$flight) < run$in_flight_max) {
    b <- run$queue[1L]
    run$queue <- run$queue[-1L]
    run$attempts[b] <- run$attempts[b] + 1L
    carry <- !target$persistent || run$carried < run$in_flight_max
    launched <- launch_block(x, blocks[[b]], call, carry)
    if (inherits(launched, "FutureError")) {
      run$failure <- launched
      run$queue <- retry_or_stop(b, run$attempts, run$queue, launched, state)
    } else {
      run$carried <- run$carried + carry
      run$flight[[length(run$flight) + 1L]] <- list(future = launched, block = b)
    }
  }
}

# Takes the reply of the k-th future in flight, which has resolved (`polled`
# is what resolved() gave). Returns the number of rows it finished, or NULL
# when the block goes back to the queue.
collect_block <- function(run, k, polled, blocks, call, state) {
  b <- run$flight[[k]]$block
  reply <- if (inherits(polled, "FutureError")) {
    polled
  } else {
    tryCatch(future::value(run$flight[[k]]$future), FutureError = function(e) e)
  }
  if (inherits(reply, "FutureError")) {
    run$failure <- reply
    run$queue <- retry_or_stop(b, run$attempts, run$queue, reply, state)
    return(NULL)
  }
  if (identical(reply$status, "missing")) {
    # The worker had not got the block function (a worker of its own
    # that another future had occupied, or a restarted one): send it.
    run$attempts[b] <- run$attempts[b] - 1L
    run$carried <- max(0L, run$in_flight_max - 1L)
    run$queue <- c(b, run$queue)
    return(NULL)
  }
  check_worker_reply(reply, call$version)
  finish_block(state, blocks[[b]], reply$values)
  length(blocks[[b]])
}

# Creates the future of one block. The block function travels as a raw
# vector, so that a worker checks its own varnex before anything of the
# package is unserialized there. A FutureError (a dead worker) is returned.
launch_block <- function(x, rows, call, carry) {
  globals <- list(
    key = call$key,
    payload = if (carry) call$payload else NULL,
    version = call$version,
    threads = call$threads,
    rows = x[rows, , drop = FALSE],
    first_row = rows[1L] - 1L
  )
  tryCatch(
    future::future(remote_block_expression, substitute = FALSE, globals = globals,
                   packages = character(0), seed = NULL),
    FutureError = function(e) e
  )
}

# What a worker evaluates: it answers with its own varnex version when that
# is missing or another, and otherwise with the block's values.
remote_block_expression <- quote({
  worker <- sprintf("%s (process %d)", Sys.info()[["nodename"]], Sys.getpid())
  if (!requireNamespace("varnex", quietly = TRUE)) {
    list(status = "version", worker = worker, version = NA_character_)
  } else if (!identical(as.character(utils::packageVersion("varnex")), version)) {
    list(status = "version", worker = worker,
         version = as.character(utils::packageVersion("varnex")))
  } else {
    get("run_remote_block", envir = asNamespace("varnex"))(key, payload, rows, first_row, threads)
  }
})

# The block functions that this process keeps as a worker, by key. Only the
# latest is kept: a worker serves one call at a time.
worker_cache <- new.env(parent = emptyenv())

run_remote_block <- function(key, payload, rows, first_row, threads) {
  compute <- worker_cache[[key]]
  if (is.null(compute)) {
    if (is.null(payload)) {
      return(list(status = "missing"))
    }
    rm(list = ls(worker_cache, all.names = TRUE), envir = worker_cache)
    compute <- unserialize(payload)
    assign(key, compute, envir = worker_cache)
  }
  # future sets mc.cores = 1 on its workers against nested parallelism; the
  # session has already shared out the cores, so only the machine and its
  # scheduler allocation cap the threads here.
  old <- options(mc.cores = NULL)
  on.exit(options(old), add = TRUE)
  list(status = "ok", values = with_threads(threads, compute(rows, first_row)))
}

check_worker_reply <- function(reply, version) {
  if (identical(reply$status, "version")) {
    abort_varnex(
      sprintf(paste0("The future worker %s has %s, but this session runs varnex %s; ",
                     "install the same version on every worker."),
              reply$worker,
              if (is.na(reply$version)) "no varnex installed" else paste("varnex", reply$version),
              version),
      "varnex_error_worker"
    )
  }
}

# Puts a failed block back at the head of the queue, or ends the run when it
# has failed too often.
retry_or_stop <- function(block, attempts, queue, error, state) {
  if (attempts[block] >= block_attempts) {
    stop_partial(
      sprintf("A block failed on the future workers %d times; the last failure: %s",
              attempts[block], conditionMessage(error)),
      c("varnex_error_worker", "varnex_error", "error"), state
    )
  }
  c(block, queue)
}

# Starts the workers of the current plan afresh, so that a dead worker is
# replaced: setting the same plan again after a sequential one relaunches
# the workers the plan created. Scheduler jobs need nothing of the kind.
restart_plan <- function(target) {
  if (!target$persistent) {
    return(invisible())
  }
  strategies <- future::plan("list")
  future::plan(future::sequential)
  future::plan(strategies)
  invisible()
}

# Thread count for each worker of a future plan. The option wins. A
# scheduler job uses the cpus its resources ask for (`ncpus`, or Slurm's
# `cpus-per-task`), or otherwise
# what parallelly::availableCores() finds on the job's machine (Slurm, PBS,
# SGE, LSF allocations, cgroups). Workers of other plans share the cores of
# this machine, so that several workers here do not oversubscribe it.
worker_threads <- function(workers, strategy = future::plan()) {
  threads <- session_threads()
  if (!is.null(threads)) {
    return(threads)
  }
  if (inherits(strategy, "batchtools")) {
    resources <- formals(strategy)$resources
    ncpus <- resources$ncpus %||% resources[["cpus-per-task"]]
    if (is_scalar(ncpus, is.numeric) && ncpus >= 1) {
      return(as.integer(min(ncpus, max_threads_option)))
    }
    return(NULL)
  }
  cores <- available_cores()
  max(1L, as.integer(floor(cores / max(1, workers))))
}
