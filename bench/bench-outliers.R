# False alarms and detection of depth_outliers()'s default rules, beside
# the mean-and-covariance rule that masks: clean standard normal samples
# (n = 200), and samples whose last 10% are a planted cluster (normal, sd
# 0.5, centred at distance 5 along the diagonal). Then robustbase's hbk
# (rows 1-14 are the known outliers) and the vignette's contaminated sample.
# Run: R_LIBS=... Rscript bench/bench-outliers.R [runs] [write=TRUE]
#
# write=TRUE writes every figure (the simulations, hbk and the vignette's
# sample) to bench/results/outliers.csv, from which depth_outliers()'s help
# page takes its table; run it then with every rule.
source(file.path(dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                                  value = TRUE))), "common.R"))
suppressPackageStartupMessages(library(varnex))
options(varnex.progress = FALSE)
opt <- bench_args(list(runs = 200L, write = FALSE))
runs <- opt$runs
n <- 200
level <- 0.975

rules <- list(
  "mahalanobis, mcd (default)" = list(method = "mahalanobis"),
  "mahalanobis, moment" = list(method = "mahalanobis", scatter = "moment"),
  "projection" = list(method = "projection"),
  "tukey, fence" = list(method = "tukey"),
  "simplicial, fence" = list(method = "simplicial"),
  "spatial, fence" = list(method = "spatial")
)

# BENCH_RULES="tukey|spatial" runs the matching rules only.
only <- Sys.getenv("BENCH_RULES")
if (nzchar(only)) rules <- rules[grepl(only, names(rules))]

flag <- function(x, rule, seed) {
  a <- c(list(x), rule, list(level = level))
  if (rule$method != "mahalanobis" && rule$method != "spatial") a$seed <- seed
  do.call(depth_outliers, a)$outlier
}

rows <- list()
for (d in c(2L, 5L)) {
  for (name in names(rules)) {
    # The simplicial depth in 5 dimensions costs minutes per sample.
    if (d == 5L && rules[[name]]$method == "simplicial") next
    r <- if (rules[[name]]$method %in% c("tukey", "simplicial", "projection")) runs %/% 4 else runs
    false_alarm <- detected <- clean_in_contaminated <- numeric(r)
    cpu <- bench_once(for (i in seq_len(r)) {
      set.seed(1000 * d + i)
      clean <- matrix(rnorm(n * d), ncol = d)
      false_alarm[i] <- mean(flag(clean, rules[[name]], i))
      k <- n / 10
      dirty <- rbind(matrix(rnorm((n - k) * d), ncol = d),
                     matrix(rnorm(k * d, sd = 0.5), ncol = d) + 5 / sqrt(d))
      f <- flag(dirty, rules[[name]], i)
      detected[i] <- mean(f[(n - k + 1):n])
      clean_in_contaminated[i] <- mean(f[1:(n - k)])
    })$cpu
    rows[[sprintf("d=%d %s", d, name)]] <- data.frame(
      data = "simulated", d = d, rule = name, runs = r, false_alarm = mean(false_alarm),
      cluster_flagged = mean(detected), false_alarm_contaminated = mean(clean_in_contaminated),
      cpu_s_per_sample = cpu / (2 * r), check.names = FALSE)
  }
}
simulated <- do.call(rbind, rows)
bench_print(simulated[-1], "Shares flagged, clean and contaminated samples", digits = 3)

# A fixed sample with known planted rows: how many of them each rule flags,
# and how many of the others.
flag_planted <- function(data, x, planted) {
  do.call(rbind, lapply(names(rules), function(name) {
    f <- flag(x, rules[[name]], 1)
    data.frame(data = data, d = ncol(x), rule = name, planted = length(planted),
               planted_flagged = sum(f[planted]), others = nrow(x) - length(planted),
               others_flagged = sum(f[-planted]))
  }))
}
print_planted <- function(table) {
  cat(sprintf("  %-28s flags %2d of %d, %d false alarms\n", table$rule,
              table$planted_flagged, table$planted, table$others_flagged), sep = "")
}

hbk <- flag_planted("hbk", robustbase::hbk[, 1:3], 1:14)
cat("\nhbk (rows 1-14 planted):\n")
print_planted(hbk)

set.seed(7)
contaminated <- rbind(matrix(rnorm(2 * 180), ncol = 2),
                      matrix(rnorm(2 * 20, sd = 0.5), ncol = 2) + 5)
vignette <- flag_planted("vignette", contaminated, 181:200)
cat("\nvignette sample (rows 181-200 planted):\n")
print_planted(vignette)

if (isTRUE(opt$write)) bench_write(list(simulated, hbk, vignette), "outliers")
