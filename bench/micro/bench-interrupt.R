# Stop latency: how long a native call that is inside one huge batch
# (batch_size = 2^28, minutes of work) takes to return after SIGINT. A child
# R process runs the calls one after the other and writes the time each one
# ended; this process sends the interrupt a second into each call and takes
# the difference of the two clocks (one machine, one clock).
#
#   Rscript bench/micro/bench-interrupt.R [lib] [repeats] [threads]
#
# lib: the library holding the varnex to measure (default: the usual
# library paths). A call that has not ended `give_up` seconds after the
# signal is killed with its process and reported as NA.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "..", "common.R"))
opt <- bench_args(list(lib = "", repeats = 3L, threads = "2"))
lib <- opt$lib
repeats <- opt$repeats
threads <- opt$threads
give_up <- 15

progress <- tempfile()
child <- c(
  if (nzchar(lib)) sprintf(".libPaths(c('%s', .libPaths()))", lib),
  "suppressMessages(library(varnex))",
  sprintf("progress <- '%s'", progress),
  "say <- function(...) cat(paste(...), '\\n', file = progress, append = TRUE, sep = '')",
  "X <- as.matrix(iris[, 1:4]); x1 <- X[1, , drop = FALSE]; huge <- as.integer(2^28)",
  "calls <- list(",
  "  tukey = function() .Call('_varnex_tukey_depth_cpp', x1, X, 0.1, huge, 1L, 1L, 1L,",
  "                           PACKAGE = 'varnex'),",
  "  projection = function() .Call('_varnex_projection_depth_cpp', x1, X, 0.1, huge, 1L, 1L, 1L,",
  "                                PACKAGE = 'varnex'),",
  "  simplicial = function() .Call('_varnex_simplicial_depth_cpp', x1, X, 0.1, huge, 1L, 1L, 1L,",
  "                                PACKAGE = 'varnex'))",
  sprintf("repeats <- %d", repeats),
  "say('pid', Sys.getpid())",
  "for (b in c('tbb', 'tinythread')) for (nm in names(calls)) for (r in seq_len(repeats)) {",
  "  Sys.setenv(RCPP_PARALLEL_BACKEND = b)",
  "  say('start', b, nm, r)",
  "  how <- tryCatch({ calls[[nm]](); 'finished' }, interrupt = function(e) 'interrupted')",
  "  say('end', b, nm, r, how, format(as.numeric(Sys.time()), digits = 17))",
  "}",
  "say('all done')"
)
script <- tempfile(fileext = ".R")
writeLines(child, script)
system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
        stdout = FALSE, stderr = FALSE, wait = FALSE,
        env = paste0("RCPP_PARALLEL_NUM_THREADS=", threads))
lines <- function() if (file.exists(progress)) readLines(progress) else character()
wait_for <- function(cond, timeout) {
  deadline <- Sys.time() + timeout
  while (!cond()) {
    if (Sys.time() > deadline) return(FALSE)
    Sys.sleep(0.01)
  }
  TRUE
}
stopifnot(wait_for(function() any(startsWith(lines(), "pid")), 60))
pid <- as.integer(strsplit(lines()[1], " ")[[1]][2])
rows <- list()
cases <- expand.grid(r = seq_len(repeats), nm = c("tukey", "projection", "simplicial"),
                     b = c("tbb", "tinythread"), stringsAsFactors = FALSE)
for (k in seq_len(nrow(cases))) {
  tag <- paste(cases$b[k], cases$nm[k], cases$r[k])
  stopifnot(wait_for(function() paste("start", tag) %in% lines(), 60))
  Sys.sleep(1)
  sent <- as.numeric(Sys.time())
  tools::pskill(pid, tools::SIGINT)
  ended <- wait_for(function() any(startsWith(lines(), paste("end", tag))), give_up)
  latency <- NA_real_
  if (ended) {
    f <- strsplit(grep(paste("end", tag), lines(), value = TRUE), " ")[[1]]
    latency <- as.numeric(f[length(f)]) - sent
  }
  rows[[length(rows) + 1]] <- data.frame(backend = cases$b[k], routine = cases$nm[k],
                                         latency_s = latency)
  # A call that did not stop keeps the child busy: measure no further.
  if (!ended) break
}
tools::pskill(pid, tools::SIGKILL)
unlink(c(script, progress))
res <- do.call(rbind, rows)
agg <- aggregate(latency_s ~ backend + routine, res,
                 function(v) c(median = median(v), max = max(v)), na.action = na.pass)
print(agg)
cat(sprintf("threads %s, %d repeats; NA: not stopped within %d s\n", threads, repeats, give_up))
