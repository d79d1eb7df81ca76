# Tables of the help pages, built at documentation time from the results
# the benchmarks write (bench/results/*.csv, written with write=TRUE by
# bench/bench-accuracy.R, bench-beyond2.R, bench-classify.R and
# bench-outliers.R), so that a help page shows the
# figures of the last run rather than figures pasted by hand. Only roxygen
# calls these, from the package's root; the installed package never does.

#' A benchmark's results, as written to bench/results/<name>.csv.
#' @noRd
doc_results <- function(name) {
  path <- file.path("bench", "results", paste0(name, ".csv"))
  if (!file.exists(path)) {
    abort_varnex(paste0("no benchmark results at ", path, ": document from the package's root"),
                 class = "varnex_error_missing_results")
  }
  utils::read.csv(path, stringsAsFactors = FALSE, check.names = FALSE)
}

#' Markdown table lines of a data frame of strings, headed by its names.
#' @noRd
doc_markdown_table <- function(table) {
  cells <- vapply(table, as.character, character(nrow(table)))
  if (is.null(dim(cells))) cells <- matrix(cells, nrow = 1L)
  line <- function(x) paste0("| ", paste(x, collapse = " | "), " |")
  paste(c(line(names(table)), line(rep("---", ncol(table))), apply(cells, 1L, line)),
        collapse = "\n")
}

#' Numbers to `digits` significant digits, without exponent or trailing zeros.
#' @noRd
doc_number <- function(x, digits = 2L) {
  vapply(signif(x, digits), format, character(1), scientific = FALSE, trim = TRUE,
         drop0trailing = TRUE)
}

doc_percent <- function(x) paste0(doc_number(100 * x), "%")

#' The accuracy table of a Monte Carlo depth ("tukey", "projection" or
#' "simplicial"), from bench/bench-accuracy.R.
#' @noRd
doc_accuracy_table <- function(notion) {
  r <- doc_results(paste0("accuracy_", notion))
  table <- switch(notion,
    tukey = data.frame(
      d = r$d, setting = r$setting, `directions per point` = r$directions,
      `mean error` = doc_number(r$mean_error), largest = doc_number(r$max_error),
      exact = doc_percent(r$share_exact), check.names = FALSE
    ),
    projection = data.frame(
      d = r$d, setting = r$setting, `directions per point` = r$directions,
      `mean error` = doc_number(r$mean_error), `90% below` = doc_number(r$q90_error),
      largest = doc_number(r$max_error), check.names = FALSE
    ),
    simplicial = data.frame(
      setting = r$setting, `simplices per point` = r$simplices,
      `mean absolute error` = doc_number(r$mean_error),
      `median relative error` = doc_percent(r$median_relative_error),
      largest = doc_number(r$max_error), check.names = FALSE
    )
  )
  doc_markdown_table(table)
}

#' The refined search against ddalpha with 10,000 random directions
#' ("tukey" or "projection"), from bench/bench-beyond2.R: processor seconds
#' and mean error per dimension and law of the data.
#' @noRd
doc_refined_table <- function(notion) {
  r <- doc_results("beyond2")
  r <- r[r$depth == notion, , drop = FALSE]
  pick <- function(method) r[r$method == method, , drop = FALSE]
  ours <- pick("varnex default (refined)")
  peer <- pick("ddalpha 10,000 directions")
  cell <- function(x) paste(sprintf("%.2f", x$cpu_s), "/", doc_number(x$error))
  exact <- notion == "tukey" & ours$d == 3
  table <- data.frame(
    d = ours$d, data = ours$law,
    `refined (default): CPU s / error` = paste0(cell(ours), ifelse(exact, " (exact)", "")),
    `ddalpha 10,000: CPU s / error` = cell(peer), check.names = FALSE
  )
  doc_markdown_table(table)
}

#' The range of a column of bench/bench-beyond2.R's results over the rows of
#' one method ("a to b"), for figures quoted in the text beside the tables;
#' `dims` restricts the rows to some dimensions.
#' @noRd
doc_refined_range <- function(notion, method, column = "error", dims = NULL) {
  r <- doc_results("beyond2")
  keep <- r$depth == notion & r$method == method & (is.null(dims) | r$d %in% dims)
  values <- range(r[[column]][keep])
  number <- if (column == "cpu_s") function(x) sprintf("%.1f", x) else doc_number
  paste(number(values[1]), "to", number(values[2]))
}

#' Shares as percentages to one decimal, never rounded to all or nothing
#' when they are not.
#' @noRd
doc_share <- function(x) {
  out <- sprintf("%.1f%%", 100 * x)
  out[x > 0 & out == "0.0%"] <- "<0.1%"
  out[x < 1 & out == "100.0%"] <- ">99.9%"
  out[is.na(x)] <- "--"
  out
}

#' The mean test accuracies of bench/bench-classify.R for the problem
#' `problem`, one per column name `column` of that script (notion.separator,
#' with ".lda" for `tie_break = "lda"`, or dda.depth.separator).
#' @noRd
doc_classify_accuracy <- function(problem, column) {
  r <- doc_results("classify")
  r <- r[r$problem == problem, , drop = FALSE]
  r$accuracy[match(column, r$column)]
}

#' The number of random halves that bench/bench-classify.R averaged over.
#' @noRd
doc_classify_repeats <- function() {
  repeats <- unique(doc_results("classify")$repeats)
  paste(repeats, collapse = " or ")
}

#' The rows of the classifier's table: problem, notion, `tie_break` and label.
#' @noRd
doc_classify_rows <- function() {
  data.frame(
    problem = c("iris", "normal_vs_t3_d2", "normal_vs_t3_d5", "normal_vs_cauchy2_d2",
                "normal_vs_cauchy2_d5"),
    suffix = c(".lda", "", "", "", ""),
    notion = c("tukey", rep("spatial", 4)),
    label = c("iris, Tukey depth, `tie_break = \"lda\"`",
              "normal vs t3, d = 2, spatial depth", "normal vs t3, d = 5, spatial depth",
              "normal vs 2 x Cauchy, d = 2, spatial depth",
              "normal vs 2 x Cauchy, d = 5, spatial depth"),
    stringsAsFactors = FALSE
  )
}

#' Per row of doc_classify_rows(): the accuracy of each separator and
#' ddalpha's best (NA where a separator was not run).
#' @noRd
doc_classify_figures <- function() {
  rows <- doc_classify_rows()
  r <- doc_results("classify")
  one <- function(i, separator) {
    doc_classify_accuracy(rows$problem[i],
                          paste0(rows$notion[i], ".", separator, rows$suffix[i]))
  }
  each <- function(separator) vapply(seq_len(nrow(rows)), one, numeric(1), separator)
  peer_best <- vapply(rows$problem, function(p) {
    max(r$accuracy[r$problem == p & r$package == "ddalpha"])
  }, numeric(1))
  data.frame(maxdepth = each("maxdepth"), polynomial = each("polynomial"), knn = each("knn"),
             ddalpha = unname(peer_best))
}

#' The typical (median) standard error of the mean accuracies of the
#' classifier's table.
#' @noRd
doc_classify_std_error <- function() {
  r <- doc_results("classify")
  rows <- doc_classify_rows()
  keep <- r$problem %in% rows$problem &
    (r$package == "ddalpha" | paste0(r$problem, r$depth) %in% paste0(rows$problem, rows$notion))
  doc_number(stats::median(r$std_error[keep]), 1L)
}

#' The classifier's accuracy table, from bench/bench-classify.R.
#' @noRd
doc_classify_table <- function() {
  figures <- doc_classify_figures()
  cell <- function(x) ifelse(is.na(x), "--", sprintf("%.3f", x))
  table <- data.frame(problem = doc_classify_rows()$label, lapply(figures, cell),
                      check.names = FALSE)
  names(table)[5] <- "ddalpha, best"
  doc_markdown_table(table)
}

#' How far the better DD-plot separator (polynomial or knn) stays below
#' ddalpha's best at most over the classifier's table (zero when never).
#' @noRd
doc_classify_shortfall <- function() {
  f <- doc_classify_figures()
  doc_number(max(0, f$ddalpha - pmax(f$polynomial, f$knn)), 1L)
}

#' The labels of the outlier rules of bench/bench-outliers.R.
#' @noRd
doc_outlier_rules <- c(
  "mahalanobis, mcd (default)" = "Mahalanobis, MCD (default)",
  "mahalanobis, moment" = "Mahalanobis, moment",
  "projection" = "projection",
  "tukey, fence" = "Tukey, fence",
  "simplicial, fence" = "simplicial, fence",
  "spatial, fence" = "spatial, fence"
)

#' The outlier rules' table, from bench/bench-outliers.R: false alarms and
#' the share of a planted cluster flagged in simulated samples, by dimension,
#' and the planted rows and other rows of robustbase's hbk flagged.
#' @noRd
doc_outliers_table <- function() {
  r <- doc_results("outliers")
  rules <- names(doc_outlier_rules)
  simulated <- function(d, column) {
    s <- r[r$data == "simulated" & r$d == d, , drop = FALSE]
    doc_share(s[[column]][match(rules, s$rule)])
  }
  hbk <- r[r$data == "hbk", , drop = FALSE][match(rules, r$rule[r$data == "hbk"]), ]
  table <- data.frame(
    rule = unname(doc_outlier_rules),
    `false alarm, d = 2` = simulated(2, "false_alarm"), `d = 5` = simulated(5, "false_alarm"),
    `cluster flagged, d = 2` = simulated(2, "cluster_flagged"),
    `d = 5` = simulated(5, "cluster_flagged"),
    `hbk: planted / others flagged` = ifelse(
      is.na(hbk$planted), "--",
      paste(hbk$planted_flagged, "/", hbk$others_flagged)
    ),
    check.names = FALSE
  )
  doc_markdown_table(table)
}

#' The number of simulated samples behind one rule's figures.
#' @noRd
doc_outliers_runs <- function(rule) {
  r <- doc_results("outliers")
  format(unique(r$runs[r$data == "simulated" & r$rule == rule]), big.mark = ",")
}

#' How many planted rows of a fixed sample ("hbk" or "vignette") a rule
#' flags ("all 14" when all), and with `others` also how many other rows.
#' @noRd
doc_outliers_planted <- function(data, rule, others = FALSE) {
  r <- doc_results("outliers")
  r <- r[r$data == data & r$rule == rule, , drop = FALSE]
  out <- if (r$planted_flagged == r$planted) paste("all", r$planted) else r$planted_flagged
  if (!others) return(as.character(out))
  paste0(out, ", and ", switch(as.character(min(r$others_flagged, 2)),
    "0" = "no other row", "1" = "one other row", paste(r$others_flagged, "other rows")
  ))
}
