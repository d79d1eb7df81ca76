# Tables of the help pages, built at documentation time from the results
# the benchmarks write (bench/results/*.csv, written by bench/bench-accuracy.R
# and bench/bench-beyond2.R with write=TRUE), so that a help page shows the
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
