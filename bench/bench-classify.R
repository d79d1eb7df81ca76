# Test accuracy of depth_classifier()'s separators (maximum depth, polynomial,
# k nearest neighbours in the DD-plot) against ddalpha::ddalpha.train's
# separators "alpha", "polynomial" and "knnlm" (comparison only), over
# random halves: iris (three classes), iris setosa/versicolor, two shifted
# normals, and the scale-difference problems of a normal against t3 and
# against a scaled Cauchy, in 2 and 5 dimensions. Columns are notion.separator
# (ours) and dda.depth.separator (ddalpha); the last column is the CPU time
# of the whole row. Run: R_LIBS=... Rscript bench/bench-classify.R [repeats]
# [problem regexp]
suppressPackageStartupMessages({
  library(varnex)
  library(ddalpha)
})
options(varnex.progress = FALSE)
args <- commandArgs(trailingOnly = TRUE)
repeats <- if (length(args) >= 1L) as.integer(args[1]) else 10L
only <- if (length(args) >= 2L) args[2] else ""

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
                    stringsAsFactors = FALSE)
theirs <- expand.grid(separator = c("alpha", "polynomial", "knnlm"),
                      depth = c("halfspace", "spatial"), stringsAsFactors = FALSE)
columns <- c(paste(ours$method, ours$separator, sep = "."),
             paste("dda", theirs$depth, theirs$separator, sep = "."))
rows <- list()
for (name in names(problems)) {
  res <- matrix(NA, repeats, length(columns), dimnames = list(NULL, columns))
  cpu <- system.time(for (r in seq_len(repeats)) {
    set.seed(100 * r)
    p <- problems[[name]]()
    train <- unlist(lapply(split(seq_along(p$y), p$y), function(i) sample(i, length(i) %/% 2)))
    test <- setdiff(seq_along(p$y), train)
    for (i in seq_len(nrow(ours))) {
      fit <- depth_classifier(p$x[train, ], p$y[train], method = ours$method[i],
                              separator = ours$separator[i], seed = r)
      res[r, i] <- accuracy(predict(fit, p$x[test, ]), p$y[test])
    }
    df <- data.frame(p$x[train, ], class = p$y[train])
    for (i in seq_len(nrow(theirs))) {
      dd <- suppressWarnings(ddalpha.train(data = df, depth = theirs$depth[i],
                                           separator = theirs$separator[i], seed = r))
      pred <- unlist(ddalpha.classify(dd, as.data.frame(p$x[test, ])))
      res[r, nrow(ours) + i] <- accuracy(pred, p$y[test])
    }
  })[["user.self"]]
  rows[[name]] <- c(colMeans(res), cpu_s = cpu)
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
