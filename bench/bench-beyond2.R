# Tukey and projection depth above two columns, varnex's estimates side by
# side with ddalpha's (comparison only: ddalpha is not a dependency), in one
# R process, one thread each, processor seconds (user + system).
#
#   Rscript bench/bench-beyond2.R [n] [m] [dims]
#
# Defaults: n = 1000 observations, m = 200 query points (the first m
# observations), d = 3, 5 and 8, standard normal and t3 data. Errors are
# mean absolute errors: for the Tukey depth in observations (units of 1/n),
# against the exact depth at d = 3 (ddalpha's exact algorithm, whose time is
# shown) and against the pointwise minimum of all estimates in higher
# dimensions (every estimate can only overestimate the depth); for the
# projection depth in depth units against the pointwise minimum of all
# estimates, including one with 50,000 shared directions (every estimate can
# only overestimate this depth too). Takes several minutes.

suppressPackageStartupMessages(library(varnex))
if (!requireNamespace("ddalpha", quietly = TRUE)) stop("ddalpha is needed for this comparison")
peer_halfspace <- getExportedValue("ddalpha", "depth.halfspace")
peer_projection <- getExportedValue("ddalpha", "depth.projection")

args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) >= 1) as.integer(args[1]) else 1000L
m <- if (length(args) >= 2) as.integer(args[2]) else 200L
dims <- if (length(args) >= 3) as.integer(strsplit(args[3], ",")[[1]]) else c(3L, 5L, 8L)
options(varnex.progress = FALSE, varnex.threads = 1)

# Processor seconds (user + system): on a shared machine the elapsed time
# mostly measures the wait for a core.
cpu_seconds <- function(expr) {
  t <- system.time(expr)
  t[["user.self"]] + t[["sys.self"]]
}
timed <- function(expr) {
  value <- NULL
  seconds <- cpu_seconds(value <- force(expr))
  list(value = value, seconds = seconds)
}

rows <- list()
for (d in dims) {
  for (law in c("normal", "t3")) {
    set.seed(1000 * d + (law == "t3"))
    X <- if (law == "normal") matrix(rnorm(n * d), n, d) else matrix(rt(n * d, df = 3), n, d)
    Q <- X[seq_len(m), , drop = FALSE]

    tukey <- list(
      "varnex default (refined)" = timed(depth_tukey(Q, X, seed = 1)),
      "varnex search = \"random\" (per point)" =
        timed(depth_tukey(Q, X, seed = 1, search = "random")),
      "varnex search = \"random\", min_batches = 500" =
        timed(depth_tukey(Q, X, seed = 1, search = "random", min_batches = 500)),
      "varnex directions = 1000" = timed(depth_tukey(Q, X, seed = 1, directions = 1000)),
      "varnex directions = 5000" = timed(depth_tukey(Q, X, seed = 1, directions = 5000)),
      "varnex directions = 20000" = timed(depth_tukey(Q, X, seed = 1, directions = 20000)),
      "ddalpha 1,000 directions" =
        timed(peer_halfspace(Q, X, exact = FALSE, num.directions = 1000)),
      "ddalpha 10,000 directions" =
        timed(peer_halfspace(Q, X, exact = FALSE, num.directions = 10000))
    )
    if (d == 3) {
      tukey[["ddalpha exact"]] <- timed(peer_halfspace(Q, X, exact = TRUE))
      ref <- tukey[["ddalpha exact"]]$value
    } else {
      ref <- do.call(pmin, lapply(tukey, `[[`, "value"))
    }
    for (name in names(tukey)) {
      rows[[length(rows) + 1L]] <- data.frame(
        depth = "tukey", d = d, law = law, method = name,
        cpu_s = tukey[[name]]$seconds,
        error = mean(abs(tukey[[name]]$value - ref)) * n,
        unit = "obs"
      )
    }

    projection <- list(
      "varnex default (refined)" = timed(depth_projection(Q, X, seed = 1)),
      "varnex search = \"random\" (per point)" =
        timed(depth_projection(Q, X, seed = 1, search = "random")),
      "varnex directions = 1000" = timed(depth_projection(Q, X, seed = 1, directions = 1000)),
      "varnex directions = 10000" = timed(depth_projection(Q, X, seed = 1, directions = 10000)),
      "ddalpha 1,000 directions" =
        timed(peer_projection(Q, X, method = "random", num.directions = 1000)),
      "ddalpha 10,000 directions" =
        timed(peer_projection(Q, X, method = "random", num.directions = 10000)),
      "varnex directions = 50000 (reference)" =
        timed(depth_projection(Q, X, seed = 2, directions = 50000))
    )
    ref <- do.call(pmin, lapply(projection, `[[`, "value"))
    for (name in names(projection)) {
      rows[[length(rows) + 1L]] <- data.frame(
        depth = "projection", d = d, law = law, method = name,
        cpu_s = projection[[name]]$seconds,
        error = mean(abs(projection[[name]]$value - ref)),
        unit = "depth"
      )
    }
    cat(sprintf("d = %d, %s: done\n", d, law))
  }
}

out <- do.call(rbind, rows)
options(width = 200)
cat(sprintf("\nn = %d observations, m = %d query points; CPU seconds, mean absolute error\n\n",
            n, m))
out$cpu_s <- round(out$cpu_s, 2)
out$error <- signif(out$error, 2)
print(out, row.names = FALSE)
