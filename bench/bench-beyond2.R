# Tukey and projection depth above two columns, varnex's estimates side by
# side with ddalpha's (comparison only: ddalpha is not a dependency), in one
# R process, one thread each, processor seconds (user + system).
#
#   Rscript bench/bench-beyond2.R [n] [m] [dims] [write=TRUE]
#
# Defaults: n = 1000 observations, m = 200 query points (the first m
# observations), d = 3, 5 and 8, standard normal and t3 data. Errors are
# mean absolute errors: for the Tukey depth in observations (units of 1/n),
# against the exact depth at d = 3 (ddalpha's exact algorithm, whose time is
# shown) and against the pointwise minimum of all estimates in higher
# dimensions (every estimate can only overestimate the depth); for the
# projection depth in depth units against the pointwise minimum of all
# estimates, including one with 50,000 shared directions (every estimate can
# only overestimate this depth too). Takes several minutes. With write=TRUE
# the table goes to bench/results/beyond2.csv, from which the help pages of
# depth_tukey() and depth_projection() take their "Refined search" tables.

source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "common.R"))
suppressPackageStartupMessages(library(varnex))
if (!requireNamespace("ddalpha", quietly = TRUE)) stop("ddalpha is needed for this comparison")
peer_halfspace <- getExportedValue("ddalpha", "depth.halfspace")
peer_projection <- getExportedValue("ddalpha", "depth.projection")

opt <- bench_args(list(n = 1000L, m = 200L, dims = c(3L, 5L, 8L), write = FALSE))
n <- opt$n
m <- opt$m
dims <- opt$dims
options(varnex.progress = FALSE, varnex.threads = 1)

# Processor seconds (user + system), one run: on a shared machine the
# elapsed time mostly measures the wait for a core.
timed <- function(expr) {
  run <- bench_once(expr) # nolint: object_usage_linter. In common.R.
  list(value = run$value, seconds = run$cpu)
}

rows <- list()
for (d in dims) {
  for (law in c("normal", "t3")) {
    set.seed(1000 * d + (law == "t3"))
    cloud <- if (law == "normal") matrix(rnorm(n * d), n, d) else matrix(rt(n * d, df = 3), n, d)
    query <- cloud[seq_len(m), , drop = FALSE]

    tukey <- list(
      "varnex default (refined)" = timed(depth_tukey(query, cloud, seed = 1)),
      "varnex search = \"random\" (per point)" =
        timed(depth_tukey(query, cloud, seed = 1, search = "random")),
      "varnex search = \"random\", min_batches = 500" =
        timed(depth_tukey(query, cloud, seed = 1, search = "random", min_batches = 500)),
      "varnex directions = 1000" = timed(depth_tukey(query, cloud, seed = 1, directions = 1000)),
      "varnex directions = 5000" = timed(depth_tukey(query, cloud, seed = 1, directions = 5000)),
      "varnex directions = 20000" = timed(depth_tukey(query, cloud, seed = 1, directions = 20000)),
      "ddalpha 1,000 directions" =
        timed(peer_halfspace(query, cloud, exact = FALSE, num.directions = 1000)),
      "ddalpha 10,000 directions" =
        timed(peer_halfspace(query, cloud, exact = FALSE, num.directions = 10000))
    )
    if (d == 3) {
      tukey[["ddalpha exact"]] <- timed(peer_halfspace(query, cloud, exact = TRUE))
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
      "varnex default (refined)" = timed(depth_projection(query, cloud, seed = 1)),
      "varnex search = \"random\" (per point)" =
        timed(depth_projection(query, cloud, seed = 1, search = "random")),
      "varnex directions = 1000" =
        timed(depth_projection(query, cloud, seed = 1, directions = 1000)),
      "varnex directions = 10000" =
        timed(depth_projection(query, cloud, seed = 1, directions = 10000)),
      "ddalpha 1,000 directions" =
        timed(peer_projection(query, cloud, method = "random", num.directions = 1000)),
      "ddalpha 10,000 directions" =
        timed(peer_projection(query, cloud, method = "random", num.directions = 10000)),
      "varnex directions = 50000 (reference)" =
        timed(depth_projection(query, cloud, seed = 2, directions = 50000))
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

out <- bench_bind(rows)
bench_print(out, sprintf(paste0("n = %d observations, m = %d query points; ",
                                "CPU seconds, mean absolute error"), n, m), digits = 2)
if (isTRUE(opt$write)) bench_write(out, "beyond2")
