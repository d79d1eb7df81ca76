# Test accuracy of depth_classifier() (maximum-depth rule, Mahalanobis
# tie-break) against ddalpha::ddalpha.train (the DD-alpha procedure with LDA
# for outsiders; comparison only) on iris and two simulated problems, over
# random halves. Run: R_LIBS=... Rscript bench/bench-classify.R
suppressPackageStartupMessages({
  library(varnex)
  library(ddalpha)
})
options(varnex.progress = FALSE)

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
  normal_vs_t1_scaled = function() {
    n <- 150
    x <- rbind(matrix(rnorm(n * 2), ncol = 2),
               matrix(rt(n * 2, df = 1), ncol = 2) * 2 + 0.5)
    list(x = x, y = factor(rep(c("normal", "cauchy"), each = n)))
  }
)

accuracy <- function(pred, truth) mean(as.character(pred) == as.character(truth))

ours <- c("tukey", "projection", "spatial", "mahalanobis")
repeats <- 10
rows <- list()
for (name in names(problems)) {
  res <- matrix(NA, repeats, length(ours) + 3,
                dimnames = list(NULL, c(ours, "tukey_no_tiebreak", "ddalpha_halfspace",
                                        "ddalpha_maxD_halfspace")))
  for (r in seq_len(repeats)) {
    set.seed(100 * r)
    p <- problems[[name]]()
    train <- unlist(lapply(split(seq_along(p$y), p$y), function(i) sample(i, length(i) %/% 2)))
    test <- setdiff(seq_along(p$y), train)
    for (m in ours) {
      fit <- depth_classifier(p$x[train, ], p$y[train], method = m, seed = r)
      res[r, m] <- accuracy(predict(fit, p$x[test, ]), p$y[test])
    }
    fit <- depth_classifier(p$x[train, ], p$y[train], method = "tukey", seed = r,
                            tie_break = NULL)
    res[r, "tukey_no_tiebreak"] <- accuracy(predict(fit, p$x[test, ]), p$y[test])
    df <- data.frame(p$x[train, ], class = p$y[train])
    dd <- ddalpha.train(data = df, depth = "halfspace", separator = "alpha", seed = r)
    pred <- unlist(ddalpha.classify(dd, as.data.frame(p$x[test, ])))
    res[r, "ddalpha_halfspace"] <- accuracy(pred, p$y[test])
    dd <- ddalpha.train(data = df, depth = "halfspace", separator = "maxD", seed = r)
    pred <- unlist(ddalpha.classify(dd, as.data.frame(p$x[test, ])))
    res[r, "ddalpha_maxD_halfspace"] <- accuracy(pred, p$y[test])
  }
  rows[[name]] <- colMeans(res)
}
print(round(do.call(rbind, rows), 3))
