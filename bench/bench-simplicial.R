# Simplicial depth: depth_simplicial against the peer package ddalpha, and the
# per-simplex cost of the native body. Run from the package root after
# installing varnex and ddalpha (Debian: r-cran-ddalpha):
#
#   Rscript bench/bench-simplicial.R            # the comparison table
#   Rscript bench/bench-simplicial.R scan       # settings tried for the defaults
#   Rscript bench/bench-simplicial.R pieces     # per-simplex cost, first vs now
#   Rscript bench/bench-simplicial.R d3         # d = 3 against ddalpha's k = 10000
#   Rscript bench/bench-simplicial.R before=LIB # whole calls, LIB's varnex vs this
#   Rscript bench/bench-simplicial.R tester=DIR # membership test alone, the
#                                               # sources of checkout DIR vs these
#   Rscript bench/bench-simplicial.R observations # depth at observations vs exact
#
# For allocation counts in `pieces`, preload the counter of
# bench/micro/cpp/malloc_count.c (its header says how).
#
# Comparison: standard normal data, n = 1000 observations and m = 200 fresh
# query points in d = 2, the errors measured against the exact depth of
# ddalpha::depth.simplicial(exact = TRUE). In d = 2 that function answers with
# its exact algorithm also when exact = FALSE, so its "approximation" rows show
# error 0 there; its Monte Carlo approximation is compared in d = 3, with
# n = 60 so that its exact depth (about n^4 work) finishes. Both packages count
# the share of simplices of d + 1 distinct observations that hold the point;
# the script first checks that ddalpha's exact values are that share for
# closed simplices by enumerating all of them on a small sample. The query
# points are not observations, so they lie on no simplex face and closed,
# open or half-open simplices give the same depth. Thread settings come from
# the RCPP_PARALLEL_* variables; figures depend on the load of the machine.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "common.R"))
suppressMessages({
  library(ddalpha)
  library(varnex)
})

mode <- commandArgs(trailingOnly = TRUE)
mode <- if (length(mode)) mode[1] else "compare"

# Elapsed and CPU seconds (CPU: this process and its threads). On a shared
# machine the elapsed time also counts the time other processes hold the
# cores; ddalpha runs on one thread, varnex on RCPP_PARALLEL_NUM_THREADS.
elapsed <- function(expr) {
  run <- bench_once(expr) # nolint: object_usage_linter. In common.R.
  list(value = run$value, time = run$elapsed, cpu = run$cpu)
}

# Share of all simplices of d + 1 distinct rows of data holding each row of x.
brute_force_depth <- function(x, data) {
  d <- ncol(data)
  sets <- utils::combn(nrow(data), d + 1)
  apply(x, 1, function(p) {
    mean(apply(sets, 2, function(v) {
      s <- data[v, , drop = FALSE]
      edges <- t(s[-1, , drop = FALSE]) - s[1, ]
      lambda <- solve(edges, p - s[1, ])
      all(lambda >= 0) && sum(lambda) <= 1
    }))
  })
}

if (startsWith(mode, "before=")) {
  # Whole calls at the defaults with the varnex installed in another library
  # (a build of an earlier commit) and with this one, alternating in child
  # processes; both must give identical depths.
  before_lib <- sub("^before=", "", mode)
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "suppressMessages(library(varnex))",
    "set.seed(2024)",
    "d2 <- matrix(rnorm(2000), ncol = 2); q2 <- matrix(rnorm(400), ncol = 2)",
    "d3 <- matrix(rnorm(180), ncol = 3); q3 <- matrix(rnorm(600), ncol = 3)",
    "d5 <- matrix(rnorm(5000), ncol = 5); q5 <- matrix(rnorm(250), ncol = 5)",
    "run <- function(e) { t <- system.time(v <- force(e)); list(t = t, v = as.numeric(v)) }",
    "res <- list(",
    "  `simplicial d = 2, n = 1000, m = 200` = run(depth_simplicial(q2, d2, seed = 1)),",
    "  `simplicial d = 3, n = 60, m = 200` = run(depth_simplicial(q3, d3, seed = 1)),",
    "  `simplicial d = 5, n = 1000, m = 50` = run(depth_simplicial(q5, d5, seed = 1)))",
    "saveRDS(res, commandArgs(TRUE)[1])"), script)
  libs <- c(before = before_lib, after = .libPaths()[1])
  runs <- list()
  for (rep in 1:3) {
    for (v in names(libs)) {
      out <- tempfile(fileext = ".rds")
      system2(file.path(R.home("bin"), "Rscript"), c(script, out),
              env = paste0("R_LIBS=", libs[[v]]))
      runs[[v]][[rep]] <- readRDS(out)
    }
  }
  cases <- names(runs$after[[1]])
  tab <- do.call(rbind, lapply(cases, function(k) {
    med <- function(v, what) {
      median(sapply(runs[[v]], function(r) sum(r[[k]]$t[what])))
    }
    same <- all(sapply(1:3, function(i) {
      identical(runs$before[[i]][[k]]$v, runs$after[[i]][[k]]$v)
    }))
    data.frame(case = k, before_s = med("before", "elapsed"),
               after_s = med("after", "elapsed"),
               before_cpu = med("before", c("user.self", "sys.self")),
               after_cpu = med("after", c("user.self", "sys.self")), identical = same)
  }))
  tab$speedup_cpu <- tab$before_cpu / tab$after_cpu
  cat("median of 3 runs each, alternating; default threads\n")
  bench_print(tab)
  quit(save = "no")
}

if (startsWith(mode, "tester=")) {
  # The membership test alone, per simplex, compiled from the sources of
  # another checkout and from these, in one process: the fastest of 5
  # repetitions, the two alternating 3 times, median of those. Both must find
  # the same share where the point is not an observation.
  dirs <- c(before = normalizePath(file.path(sub("^tester=", "", mode), "src")),
            after = normalizePath(file.path(bench_dir(), "..", "src")))
  code <- paste(readLines(file.path(bench_dir(), "micro", "cpp", "simplicial_tester.cpp")),
                collapse = "\n")
  envs <- lapply(dirs, function(dir) {
    env <- new.env()
    Rcpp::sourceCpp(code = gsub("@VARNEX_SRC@", dir, code, fixed = TRUE), env = env)
    env
  })
  cases <- list(c(1000, 2, 0), c(1000, 2, 1), c(50, 2, 2), c(1000, 3, 0), c(1000, 3, 1),
                c(30, 3, 2), c(1000, 5, 0), c(1000, 5, 1), c(30, 5, 2))
  kinds <- c("normal, fresh point", "normal, point = row 0", "integers 1..5, point = row 0")
  tab <- do.call(rbind, lapply(cases, function(k) {
    runs <- replicate(3, sapply(envs, function(e) e$time_tester(k[1], k[2], 20000L, k[3], 5L)))
    data.frame(n = k[1], d = k[2], data = kinds[k[3] + 1],
               before_ns = median(runs["ns", "before", ]),
               after_ns = median(runs["ns", "after", ]),
               before_share = runs["share", "before", 1], after_share = runs["share", "after", 1])
  }))
  options(width = 150)
  cat("ns per simplex, membership test alone, thread CPU time;",
      "share = simplices holding the point\n")
  bench_print(tab)
  quit(save = "no")
}

if (mode == "observations") {
  # The depth of points that are observations: every one is a vertex of
  # (d + 1) / n of all simplices, and points of tied or integer data lie on
  # faces of others. Monte Carlo against the exact share of closed,
  # non-degenerate simplices; in d = 3 with n = 200, against ddalpha's
  # estimate. Run with R_LIBS pointing at builds to compare.
  orient3 <- function(a, b, c, d) {  # det(b - a, c - a, d - a), row-wise
    u <- b - a
    v <- c - a
    w <- d - a
    u[, 1] * (v[, 2] * w[, 3] - v[, 3] * w[, 2]) - u[, 2] * (v[, 1] * w[, 3] - v[, 3] * w[, 1]) +
      u[, 3] * (v[, 1] * w[, 2] - v[, 2] * w[, 1])
  }
  # Exact for integer data of moderate size: every determinant is an exact
  # integer in doubles.
  exact_int3 <- function(x, data) {
    sets <- utils::combn(nrow(data), 4)
    verts <- lapply(1:4, function(i) data[sets[i, ], , drop = FALSE])
    orient <- sign(do.call(orient3, verts))
    apply(x, 1, function(p) {
      pt <- matrix(p, ncol(sets), 3, byrow = TRUE)
      ok <- orient != 0
      for (i in 1:4) {
        swapped <- verts
        swapped[[i]] <- pt
        s <- sign(do.call(orient3, swapped))
        ok <- ok & (s == 0 | s == orient)
      }
      mean(ok)
    })
  }
  # Continuous data: only vertices lie on faces; a point at vertex i is
  # handled by name, as its orientations with two equal points need not
  # come out as exactly 0.
  exact_cont3 <- function(x, data) {
    sets <- utils::combn(nrow(data), 4)
    verts <- lapply(1:4, function(i) data[sets[i, ], , drop = FALSE])
    orient <- sign(do.call(orient3, verts))
    apply(x, 1, function(p) {
      pt <- matrix(p, ncol(sets), 3, byrow = TRUE)
      at <- Reduce(`|`, lapply(verts, function(v) rowSums(v == pt) == 3))
      ok <- TRUE
      for (i in 1:4) {
        swapped <- verts
        swapped[[i]] <- pt
        ok <- ok & sign(do.call(orient3, swapped)) == orient
      }
      mean(orient != 0 & (at | ok))
    })
  }
  cars_m <- as.matrix(cars)
  cars_mc <- elapsed(depth_simplicial(cars_m[1:3, ], cars_m, exact = FALSE, seed = 1,
                                      min_batches = 2000, max_batches = 2000))
  cars_ex <- depth_simplicial(cars_m[1:3, ], cars_m, exact = TRUE)
  cat("cars, rows 1-3, 128,000 simplices each:\n")
  print(rbind(monte_carlo = cars_mc$value, exact = cars_ex), digits = 4)
  set.seed(30)
  ratings <- matrix(sample(1:5, 90, replace = TRUE), 30)  # ratings 1..5, 30 x 3
  r_ex <- exact_int3(ratings, ratings)
  r_def <- depth_simplicial(ratings, exact = FALSE, seed = 1)
  r_big <- depth_simplicial(ratings[1, , drop = FALSE], ratings, exact = FALSE, seed = 1,
                            min_batches = 1500, max_batches = 1500)
  cat("\nratings 1..5, 30 x 3 (set.seed(30)), all rows at the defaults:\n")
  cat(sprintf("row 1: default %.4f, 96,000 simplices %.4f, exact %.4f (%d of %d)\n",
              r_def[1], r_big, r_ex[1], round(r_ex[1] * choose(30, 4)), choose(30, 4)))
  cat(sprintf("rows below exact: %d of 30; mean(mc - exact) %.4f; max |mc - exact| %.4f\n",
              sum(r_def < r_ex), mean(r_def - r_ex), max(abs(r_def - r_ex))))
  set.seed(40)
  cont <- matrix(rnorm(120), ncol = 3)
  c_ex <- exact_cont3(cont, cont)
  c_def <- depth_simplicial(cont, exact = FALSE, seed = 1)
  cat("\nnormal, n = 40, d = 3, every row at the defaults against the exact share:\n")
  cat(sprintf("rows below exact: %d of 40; mean(mc - exact) %.4f; max |mc - exact| %.4f\n",
              sum(c_def < c_ex), mean(c_def - c_ex), max(abs(c_def - c_ex))))
  set.seed(200)
  norm200 <- matrix(rnorm(600), ncol = 3)
  n_mc <- elapsed(depth_simplicial(norm200, exact = FALSE, seed = 1))
  n_dd <- elapsed(depth.simplicial(norm200, norm200, exact = FALSE, k = 10000, seed = 1))
  cat("\nnormal, n = 200, d = 3, every row; varnex defaults vs ddalpha k = 10000:\n")
  cat(sprintf("rows below ddalpha: %d of 200; mean(varnex - ddalpha) %.4f; cpu %.2f s vs %.2f s\n",
              sum(n_mc$value < n_dd$value), mean(n_mc$value - n_dd$value), n_mc$cpu, n_dd$cpu))
  quit(save = "no")
}

if (mode == "pieces") {
  src <- normalizePath(file.path(bench_dir(), "..", "src"))
  code <- paste(readLines(file.path(bench_dir(), "cpp", "simplicial_pieces.cpp")),
                collapse = "\n")
  code <- gsub("@VARNEX_SRC@", src, code, fixed = TRUE)
  Rcpp::sourceCpp(code = code)
  reps <- 100000L
  cat(sprintf("stress cases, d = 1..8, %d each: in-place solve vs qr.solve, answers with\n", reps))
  cat("the shortcuts vs the QR test (both must be 0), share of cases left to QR\n")
  print(solve_mismatches(8L, reps))
  cat("\nns per simplex, one core, thread CPU time (median of 5 runs): the first body;\n")
  cat("now with each chunk stream seeded alone; now with the streams of each batch of\n")
  cat("64 prepared together (the library's way for single-simplex chunks); and the\n")
  cat("seeding and index draws alone, both ways\n")
  for (case in list(c(1000, 2, 1), c(1000, 2, 64), c(1000, 3, 1), c(1000, 5, 1),
                    c(1000, 8, 1), c(100000, 2, 1))) {
    runs <- replicate(5, time_bodies(case[1], case[2], 64000L, case[3]))
    cat(sprintf("n = %d, d = %d, chunks of %d:\n", case[1], case[2], case[3]))
    print(round(apply(runs, 1, median), 2))
  }
  quit(save = "no")
}

set.seed(2024)
n <- 1000
m <- 200
data2 <- matrix(rnorm(2 * n), ncol = 2)
x2 <- matrix(rnorm(2 * m), ncol = 2)
data3 <- matrix(rnorm(3 * 60), ncol = 3)
x3 <- matrix(rnorm(3 * m), ncol = 3)

if (mode == "d3") {
  # d = 3 against ddalpha's approximation with k = 10000 simplices, over
  # three data sets (seeds of R's generator), three runs each, alternating:
  # median times, mean absolute error against the exact depth.
  settings <- list(
    `varnex defaults` = list(),
    `varnex max_batches = 200` = list(max_batches = 200L),
    `varnex tol = 0.02, max_batches = 200` = list(tol = 0.02, max_batches = 200L))
  out <- NULL
  for (s in 1:3) {
    set.seed(s)
    dat <- matrix(rnorm(3 * 60), ncol = 3)
    q <- matrix(rnorm(3 * m), ncol = 3)
    ex <- depth.simplicial(q, dat, exact = TRUE)
    for (rep in 1:3) {
      dd <- elapsed(depth.simplicial(q, dat, exact = FALSE, k = 10000, seed = rep))
      out <- rbind(out, data.frame(set = s, method = "ddalpha k = 10000", time_s = dd$time,
                                   cpu_s = dd$cpu, mae = mean(abs(dd$value - ex))))
      for (nm in names(settings)) {
        v <- elapsed(do.call(depth_simplicial,
                             c(list(q, dat, seed = rep), settings[[nm]])))
        out <- rbind(out, data.frame(set = s, method = nm, time_s = v$time,
                                     cpu_s = v$cpu, mae = mean(abs(v$value - ex))))
      }
    }
  }
  agg <- do.call(rbind, lapply(split(out, out$method), function(g) {
    data.frame(method = g$method[1], time_s = median(g$time_s), cpu_s = median(g$cpu_s),
               mae = mean(g$mae))
  }))
  base <- agg[agg$method == "ddalpha k = 10000", ]
  agg$time_ratio <- agg$time_s / base$time_s
  agg$cpu_ratio <- agg$cpu_s / base$cpu_s
  agg$mae_ratio <- agg$mae / base$mae
  cat(sprintf("d = 3, n = 60, m = %d; threads: %s\n", m,
              Sys.getenv("RCPP_PARALLEL_NUM_THREADS", "default")))
  bench_print(agg)
  quit(save = "no")
}

# ddalpha's exact depth is the closed-simplex share.
small <- data2[1:15, ]
probe <- matrix(rnorm(20, sd = 0.6), ncol = 2)
stopifnot(isTRUE(all.equal(depth.simplicial(probe, small, exact = TRUE),
                           brute_force_depth(probe, small))))
small3 <- data3[1:9, ]
probe3 <- matrix(rnorm(15, sd = 0.4), ncol = 3)
stopifnot(isTRUE(all.equal(depth.simplicial(probe3, small3, exact = TRUE),
                           brute_force_depth(probe3, small3))))

exact2 <- elapsed(depth.simplicial(x2, data2, exact = TRUE))
exact3 <- elapsed(depth.simplicial(x3, data3, exact = TRUE))

row <- function(d, method, settings, run, exact, base) {
  err <- abs(run$value - exact)
  data.frame(d = d, method = method, settings = settings, time_s = run$time,
             cpu_s = run$cpu, ratio = run$time / base, mae = mean(err), max_err = max(err))
}

varnex_rows <- function(grid, d, x, data, exact, base) {
  do.call(rbind, lapply(seq_len(nrow(grid)), function(i) {
    g <- grid[i, ]
    run <- elapsed(depth_simplicial(x, data, tol = g$tol, batch_size = g$batch_size,
                                    min_batches = g$min_batches,
                                    max_batches = g$max_batches, seed = 1))
    row(d, "varnex", sprintf("tol %g, batches %d..%d of %d", g$tol, g$min_batches,
                             g$max_batches, g$batch_size), run, exact, base)
  }))
}

if (mode == "scan") {
  grid <- expand.grid(tol = c(0.1, 0.05, 0.03, 0.02), batch_size = 64L,
                      min_batches = c(1L, 4L, 16L), max_batches = c(50L, 156L, 400L))
  grid <- grid[grid$max_batches >= grid$min_batches, ]
  out <- varnex_rows(grid, 2, x2, data2, exact2$value, exact2$time)
  bench_print(out[order(out$mae), ])
  quit(save = "no")
}

defaults <- formals(depth_simplicial)[c("tol", "batch_size", "min_batches", "max_batches")]
defaults <- as.data.frame(lapply(defaults, eval))
alternatives <- data.frame(tol = c(0.1, 0.02), batch_size = 64L, min_batches = 4L,
                           max_batches = c(156L, 400L))
tab <- rbind(
  row(2, "ddalpha", "exact = TRUE", exact2, exact2$value, exact2$time),
  do.call(rbind, lapply(c(1000, 10000), function(k) {
    row(2, "ddalpha", sprintf("exact = FALSE, k = %d", k),
        elapsed(depth.simplicial(x2, data2, exact = FALSE, k = k, seed = 1)),
        exact2$value, exact2$time)
  })),
  varnex_rows(defaults, 2, x2, data2, exact2$value, exact2$time),
  varnex_rows(alternatives, 2, x2, data2, exact2$value, exact2$time),
  row(3, "ddalpha", "exact = TRUE (n = 60)", exact3, exact3$value, exact3$time),
  do.call(rbind, lapply(c(1000, 10000), function(k) {
    row(3, "ddalpha", sprintf("exact = FALSE, k = %d", k),
        elapsed(depth.simplicial(x3, data3, exact = FALSE, k = k, seed = 1)),
        exact3$value, exact3$time)
  })),
  varnex_rows(defaults, 3, x3, data3, exact3$value, exact3$time)
)
cat(sprintf("m = %d query points; n = %d (d = 2), 60 (d = 3); threads: %s\n", m, n,
            Sys.getenv("RCPP_PARALLEL_NUM_THREADS", "default")))
cat(sprintf("mean exact depth: %.4f (d = 2), %.4f (d = 3)\n", mean(exact2$value),
            mean(exact3$value)))
cat("ratio: time over that of ddalpha's exact depth in the same dimension\n\n")
bench_print(tab)
