#' Options: threads, long runs, several machines and reproducibility
#'
#' How varnex runs long computations, how it uses threads and the workers of
#' a `future` plan, which options change that, and what makes the Monte Carlo
#' depths reproducible.
#'
#' @section Options:
#' \describe{
#'   \item{`varnex.threads`}{`NULL` (default) or a whole number from 1 to
#'     1024: the number of threads of the native parallel loops (the batches
#'     of the Monte Carlo depths, the sums of the spatial depth). Any value is capped at the cores
#'     that RcppParallel reports ([RcppParallel::defaultNumThreads()]); values
#'     above 1024 are an error of class `"varnex_error_option"`. `NULL`
#'     leaves RcppParallel's own setting alone: all cores, or what
#'     `RCPP_PARALLEL_NUM_THREADS` or [RcppParallel::setThreadOptions()] say
#'     (capped at the cores too). Also the thread count of each worker of a
#'     future plan.}
#'   \item{`varnex.block_size`}{`NULL` (default) or a whole number >= 1: the
#'     number of query rows per native call. `NULL` adapts the size: the first
#'     block is one row, and each next block is sized so that it takes about
#'     0.25 seconds (by at most a factor of 4 up or down per block). Under a
#'     future plan `NULL` sizes blocks to about two seconds of work each
#'     (thirty for a scheduler's jobs), at most four per worker. The block
#'     size never changes a result.}
#'   \item{`varnex.progress`}{`NULL` (default), `TRUE` or `FALSE`: whether
#'     progress is reported. When the package progressr is installed, every
#'     finished block (also one computed on a future worker) signals
#'     progress through [progressr::progressor()]; progressr's handlers show
#'     it (e.g. `progressr::handlers(global = TRUE)`, or a call inside
#'     [progressr::with_progress()]; progressr reports in interactive
#'     sessions only unless its option `progressr.enable` is `TRUE`).
#'     Without progressr, `NULL` shows a progress bar of the package cli in
#'     interactive sessions; `TRUE` shows the cli bar in any case, `FALSE`
#'     neither. cli draws its bar only once a run has lasted a couple of
#'     seconds (see cli's option `cli.progress_show_after`).}
#'   \item{`varnex.future`}{`NULL` (default), `TRUE` or `FALSE`: whether the
#'     blocks go to the workers of the current future plan. `NULL` uses the
#'     plan when the future package is loaded, the plan offers workers
#'     ([future::nbrOfWorkers()] above one, or a scheduler plan of
#'     future.batchtools) and the run is estimated to take at least a second
#'     in this session (see the section on several machines); `TRUE` always
#'     uses it (also a plan with one remote worker, and also for short runs),
#'     `FALSE` never.}
#'   \item{`varnex.checkpoint`}{`NULL` (default) or the path of a folder
#'     (created when missing; package digest needed): every finished block is
#'     saved there, and a later call with the same inputs computes only the
#'     rows not saved yet. See the section on long runs.}
#' }
#'
#' @section Long runs:
#' The Monte Carlo depths and the spatial depth evaluate the query rows in
#' blocks, one native call per block, from an R loop. After every block R
#' acts on a pending user interrupt (Ctrl-C, Esc), and the progress bar
#' moves. Inside a native call the interrupt is noticed too, at most a tenth
#' of a second after it came: between rows, between batches, and within one
#' batch of a Monte Carlo depth or the sum of one spatial depth, whose
#' threads then stop between draws (or between groups of observations).
#' So a run stops within about a second even when a single row or a single
#' batch (a huge `batch_size`) would run for hours, and the next call works
#' as usual (the rows finished before the interrupt are kept, as below);
#' calls that are not interrupted compute exactly what they would without
#' these checks. Rows of
#' `x` with missing values are skipped and get `NA`. Any whole block size up
#' to `.Machine$integer.max` may be set.
#'
#' A run that stops early does not lose its finished rows. An interrupt ends
#' it with a condition of class `"varnex_interrupt"` (also of class
#' `"interrupt"`), and future workers that keep failing (see below) with an
#' error of class `"varnex_error_worker"`; both carry `done`, `TRUE` for the
#' rows computed, and `values`, one value per query row (`NA` where not
#' computed): for the Monte Carlo depths and the spatial depth, the depths
#' before the final clamping to \eqn{[0, 1]} (other computations run in
#' several passes, and their values are intermediate):
#' `tryCatch(depth_tukey(x, seed = 1), varnex_interrupt = function(e) e)`.
#'
#' Two ways to resume. With `options(varnex.checkpoint = "folder")` every
#' finished block is saved in a subfolder named by a hash of the inputs (query
#' rows, data, notion and its settings, seed, package version); the same call
#' again reads those blocks and computes only the other rows. The folder may
#' be deleted at any time. Or by hand, since a row's value does not depend on
#' the rows computed with it: rows `a` to `b` of `x` computed alone, with the
#' seed `seed + 10000 * (a - 1)`, give the values of those rows in the call
#' over all of `x` with `seed` (for the spatial depth, with no seed, up to
#' the last bit as described under reproducibility). That holds for the
#' per-point random directions and simplices; shared directions and the
#' refined search draw the same directions for every row, so there rows
#' computed alone with the same `seed` give the values of the full call.
#'
#' Block `b` starting at row `i` (counting from 0) is computed with the seed
#' `seed + 10000 * i` (modulo \eqn{2^{32}}). The native routines give row `j`
#' of a call the seed of the call plus `10000 * j`, so every row is computed
#' with the seed `seed + 10000 * row` whatever the blocks: the result equals,
#' bit for bit, that of one call over all rows.
#'
#' @section Several machines:
#' With a plan of the future package set, e.g.
#' `future::plan(future::multisession, workers = 4)`,
#' `future::plan(future::cluster, workers = c("n1", "n2"))` or a scheduler
#' plan of future.batchtools (see `vignette("varnex")` for a Slurm recipe),
#' the blocks run on the plan's workers (package future needed, and the same
#' version of varnex on every worker: a worker without it, or with another
#' version, is an error of class `"varnex_error_worker"` naming the worker
#' and its version).
#'
#' The session keeps one block in flight per worker (all blocks at once for
#' a scheduler without a fixed number of workers) and collects the blocks
#' as they finish, so a slow block holds up no other worker; progress is
#' reported for every block, and an interrupt is acted on within a
#' fraction of a second (the workers finish the block they have). The data
#' cloud travels once per call to each worker of a cluster or multisession
#' plan, with its first block, and is kept there for the call's other blocks;
#' a scheduler's jobs each get it. Each future's globals count toward
#' future's limit `future.globals.maxSize` (500 MiB by default): for a cloud
#' whose serialized size is larger, raise that option.
#'
#' A block costs a round trip of about a tenth of a second on warm cluster
#' or multisession workers on one machine (0.05 to 0.15 seconds measured),
#' and seconds on a scheduler (the job's start). So, unless `varnex.future`
#' is `TRUE`, a run goes to the workers
#' only when its estimated time in this session (from the rows, the size and
#' dimension of the data and the draws of the notion) is at least one
#' second; shorter runs stay here. The results are the same either way.
#'
#' A block whose worker dies (a `FutureError`) is sent again, up to three
#' times in all; before that the workers of a cluster or multisession plan
#' are started afresh (the plan is set again, which relaunches the workers
#' it created), so the plan works again after the call. A block that still
#' fails ends the run with the error described under long runs.
#'
#' The seeds travel with the blocks; R's random-number generator is not used
#' on the workers. The Monte Carlo depths are identical, bit for bit, to a
#' sequential run under the conditions of the section on reproducibility;
#' the spatial depth may differ in the last bit unless
#' `options(varnex.threads = 1)`, as between any two runs.
#'
#' @section Threads:
#' One place decides the threads of every parallel part of the package. The
#' package never changes thread settings for good: the thread count is
#' applied by setting the environment variable `RCPP_PARALLEL_NUM_THREADS`
#' (read by RcppParallel at every parallel loop) around the native calls and
#' restoring its
#' previous value afterwards, also on error or interrupt. The count is never
#' above the cores RcppParallel reports: more threads than cores only
#' oversubscribe the machine, and make the back end print warnings or, for
#' absurd counts, fail.
#'
#' The Mahalanobis depth runs on the calling thread alone: its matrix
#' products are not threaded (the library uses no OpenMP), so its value does
#' not depend on threads, and a process forked after any call of the
#' package, by [parallel::mclapply()] or a `multicore` future plan, computes
#' as the parent does instead of waiting for threads that a fork does not
#' copy.
#'
#' Under `R CMD check`, when the environment variable
#' `_R_CHECK_LIMIT_CORES_` is set to anything but `"false"` (as
#' `R CMD check --as-cran` does, following CRAN's policy), every native call
#' uses at most two threads, so examples, tests and vignettes do too.
#'
#' No count is ever above [parallelly::availableCores()] either, which
#' honours the option `mc.cores`, cgroup limits and the allocations of Slurm
#' (`SLURM_CPUS_PER_TASK`), PBS, SGE and LSF: a job given one cpu runs on one
#' thread.
#'
#' In this session the count is `getOption("varnex.threads")`, or
#' RcppParallel's own setting when that is `NULL`. On each worker of a future
#' plan the count, for the duration of each block, is
#' `getOption("varnex.threads")` when set. Otherwise, on the workers of a
#' scheduler plan (future.batchtools), it is the `ncpus` of the plan's
#' `resources` when given, else what `parallelly::availableCores()` finds in
#' the job (its allocation); on the workers of other plans it is
#' `max(1, floor(parallelly::availableCores() / future::nbrOfWorkers()))`,
#' computed in the calling session, so that workers on the calling machine
#' share its cores instead of each taking all of them. (future sets
#' `mc.cores = 1` on its workers; varnex ignores that setting there, since
#' it shares the cores out itself.) When cluster workers run on other
#' machines, set `varnex.threads` to the number of cores each worker may
#' use.
#'
#' @section Reproducibility:
#' The Monte Carlo depths ([depth_tukey()], [depth_projection()],
#' [depth_simplicial()]) draw their random directions and simplices from
#' Mersenne-Twister streams of their own, never from R's generator; R's
#' generator only supplies the seed when `seed = NULL`, so [set.seed()]
#' then makes a call repeatable. The draws are fixed by four things:
#' 1. the seed: row `i` uses `seed + 10000 * i`, its batch `k` that value
#'    plus `k * batch_size` (modulo \eqn{2^{32}});
#' 2. the batch size `batch_size`;
#' 3. the parallel back end, chosen by the environment variable
#'    `RCPP_PARALLEL_BACKEND` (Threading Building Blocks by default, or
#'    `"tinythread"`);
#' 4. the division of each batch into chunks by that back end: each chunk
#'    seeds its own stream with the batch seed plus the chunk's first index,
#'    so another division gives other draws.
#'
#' With the default back end a batch of at most 64 draws is split into
#' single-draw chunks whatever the number of threads: results then depend on
#' the seed and the batch size only (the default `batch_size` is 64). Larger
#' batches are split according to the number of threads, and with more than
#' one thread also according to the timing of the threads, so their results
#' can change between runs; set `options(varnex.threads = 1)` to make them
#' repeatable. The `"tinythread"` back end splits a batch into one chunk per
#' thread: repeatable for a fixed number of threads, but different for
#' another.
#'
#' Not part of this list, and so without influence on the results: the block
#' size, the future plan and its number of workers (given the same chunk
#' division, which for batches above 64 draws means `varnex.threads = 1`),
#' and the state of R's generator once `seed` is given.
#'
#' In short, on one machine: with the default back end and batches of at
#' most 64 draws, the Monte Carlo results are fixed by the seed, the batch
#' size and the other arguments alone, whatever the number of threads, the
#' blocks or the workers. Larger batches, and the `"tinythread"` back end,
#' add the thread count (and, for larger batches on several threads, the
#' threads' timing) to that list.
#'
#' The exact depths draw nothing. The Mahalanobis depth is computed in one
#' fixed order. The spatial depth sums the unit vectors over chunks of the
#' observations in parallel and adds the chunks' sums; with more than one
#' thread the chunks, and so the order of the additions, can differ from run
#' to run, so its values may differ in the last bit between runs and thread
#' counts. `options(varnex.threads = 1)` makes them repeatable.
#'
#' @section Across machines:
#' The library is compiled without floating-point contraction
#' (`-ffp-contract=off` where the compiler accepts it): a product followed
#' by a sum is never fused into one instruction, so every floating-point
#' operation is the one the code writes, rounded as IEEE 754 double
#' precision prescribes. The arithmetic operations and `sqrt` are correctly
#' rounded on every IEEE 754 machine. The logarithm of the normal draws
#' (Marsaglia's polar method) comes from the platform's C library, which IEEE
#' 754 does not oblige to round correctly. So the results are the same, bit
#' for bit, on machines whose compilers and C libraries give the same IEEE
#' results for the same operations (e.g. the same glibc on x86-64 and ARM);
#' a C library whose `log` differs in the last bit for some argument can
#' change a random direction, and with it a Monte Carlo depth. Results are
#' not guaranteed identical across compilers that ignore the flag, with
#' x87 extended precision, or across versions of the package whose
#' algorithms differ.
#'
#' @name varnex_options
#' @aliases varnex-options
#' @seealso `vignette("varnex")`
#' @examples
#' # fixed block size and one thread, for this call only
#' old <- options(varnex.block_size = 25, varnex.threads = 1)
#' a <- depth_tukey(iris[, 1:4], seed = 1)
#' options(old)
#' # the blocks and the thread count do not change the result
#' identical(a, depth_tukey(iris[, 1:4], seed = 1))
#'
#' \donttest{
#' # the same blocks on two background R sessions
#' if (requireNamespace("future.apply", quietly = TRUE)) {
#'   oplan <- future::plan(future::multisession, workers = 2)
#'   b <- depth_tukey(iris[, 1:4], seed = 1)
#'   future::plan(oplan)
#'   identical(a, b)
#' }
#' }
NULL
