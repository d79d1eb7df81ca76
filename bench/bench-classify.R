# Test accuracy of depth_classifier()'s separators (maximum depth, polynomial,
# k nearest neighbours in the DD-plot) against ddalpha::ddalpha.train's
# separators "alpha", "polynomial" and "knnlm" (comparison only), over
# random halves: iris (three classes), iris setosa/versicolor, two shifted
# normals, and the scale-difference problems of a normal against t3 and
# against a scaled Cauchy, in 2 and 5 dimensions. Columns are notion.separator
# (ours) and dda.depth.separator (ddalpha); the last column is the CPU time
# of the whole row. Run: R_LIBS=... Rscript bench/bench-classify.R [repeats]
# [problem regexp] [write=TRUE]
#
# write=TRUE writes the mean accuracies to bench/results/classify.csv (one
# row per problem and separator), from which depth_classifier()'s help page
# takes its table; run it then with every problem.
#
# Each problem is split into random halves (training 50%, stratified) with
# the seeds 100, 200, ...; the figures are mean test accuracies. Those of the
# last full run are in bench/results/classify.csv.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "common.R"))
suppressPackageStartupMessages({
  library(varnex)
  library(ddalpha)
})
options(varnex.progress = FALSE)
opt <- bench_args(list(repeats = 10L, only = "", write = FALSE))
repeats <- opt$repeats
only <- opt$only

scale_problem <- function(d, other) {
  force(d)
  force(other)
  function() {
    n <- 100
    x <- rbind(matrix(rnorm(n * d), ncol = d), other(n, d))
    list(x = x, y = factor(rep(c("normal", "other"), each = n)))
  }
}
t3 <- function(n, d) matrix(rt(n * d, df = 3), ncol = d)
cauchy <- function(n, d) matrix(rcauchy(n * d), ncol = d) * 2

problems <- list(
  iris = function() list(x = as.matrix(iris[, 1:4]), y = iris$Species),
  iris_setosa_versicolor = function() {
    two <- droplevels(iris[1:100, ])
    list(x = as.matrix(two[, 1:4]), y = two$Species)
  },
  shifted_normals = function() {
    n <- 150
    x <- rbind(matrix(rnorm(n * 3), ncol = 3), matrix(rnorm(n * 3), ncol = 3) + 1)
    list(x = x, y = factor(rep(c("a", "b"), each = n)))
  },
  normal_vs_t3_d2 = scale_problem(2, t3),
  normal_vs_t3_d5 = scale_problem(5, t3),
  normal_vs_cauchy2_d2 = scale_problem(2, cauchy),
  normal_vs_cauchy2_d5 = scale_problem(5, cauchy)
)
problems <- problems[grepl(only, names(problems))]

accuracy <- function(pred, truth) mean(as.character(pred) == as.character(truth))

ours <- expand.grid(separator = c("maxdepth", "polynomial", "knn"),
                    method = c("spatial", "projection", "tukey", "mahalanobis"),
                    tie_break = "mahalanobis", stringsAsFactors = FALSE)
# Outsiders by the pooled covariance, as ddalpha's default outsider rule.
ours <- rbind(ours, data.frame(separator = c("polynomial", "knn"), method = "tukey",
                               tie_break = "lda"))
theirs <- expand.grid(separator = c("alpha", "polynomial", "knnlm"),
                      depth = c("halfspace", "spatial"), stringsAsFactors = FALSE)
columns <- c(paste0(ours$method, ".", ours$separator,
                    ifelse(ours$tie_break == "lda", ".lda", "")),
             paste("dda", theirs$depth, theirs$separator, sep = "."))
rows <- list()
# Standard errors of the mean accuracies: how far apart two separators can
# be by chance alone.
std_errors <- list()
for (name in names(problems)) {
  res <- matrix(NA, repeats, length(columns), dimnames = list(NULL, columns))
  cpu <- bench_once(for (r in seq_len(repeats)) {
    set.seed(100 * r)
    p <- problems[[name]]()
    train <- unlist(lapply(split(seq_along(p$y), p$y), function(i) sample(i, length(i) %/% 2)))
    test <- setdiff(seq_along(p$y), train)
    for (i in seq_len(nrow(ours))) {
      fit <- depth_classifier(p$x[train, ], p$y[train], method = ours$method[i],
                              separator = ours$separator[i], tie_break = ours$tie_break[i],
                              seed = r)
      res[r, i] <- accuracy(predict(fit, p$x[test, ]), p$y[test])
    }
    df <- data.frame(p$x[train, ], class = p$y[train])
    for (i in seq_len(nrow(theirs))) {
      dd <- suppressWarnings(ddalpha.train(data = df, depth = theirs$depth[i],
                                           separator = theirs$separator[i], seed = r))
      pred <- unlist(ddalpha.classify(dd, as.data.frame(p$x[test, ])))
      res[r, nrow(ours) + i] <- accuracy(pred, p$y[test])
    }
  })$cpu
  rows[[name]] <- c(colMeans(res), cpu_s = cpu)
  std_errors[[name]] <- apply(res, 2L, stats::sd) / sqrt(repeats)
  # One problem at a time, so that a long run shows its figures as it goes.
  cat(name, ":", paste(sprintf("%s=%.3f", names(rows[[name]]), rows[[name]]), collapse = " "),
      "\n")
}
table <- do.call(rbind, rows)
print(round(t(table), 3))
best <- function(cols) apply(table[, cols, drop = FALSE], 1L, max)
ours_cols <- seq_len(nrow(ours))
dda_cols <- nrow(ours) + seq_len(nrow(theirs))
cat("\nBest of ours against best of ddalpha (mean accuracy):\n")
print(round(cbind(ours_best = best(ours_cols),
                  ours_spatial_knn = table[, "spatial.knn"],
                  ddalpha_best = best(dda_cols)), 3))

if (isTRUE(opt$write)) {
  setting <- rbind(
    data.frame(package = "varnex", depth = ours$method, separator = ours$separator,
               tie_break = ours$tie_break),
    data.frame(package = "ddalpha", depth = theirs$depth, separator = theirs$separator,
               tie_break = NA)
  )
  out <- lapply(rownames(table), function(name) {
    cbind(problem = name, repeats = repeats, column = columns, setting,
          accuracy = unname(table[name, columns]),
          std_error = unname(std_errors[[name]][columns]), problem_cpu_s = table[name, "cpu_s"])
  })
  bench_write(out, "classify")
}
