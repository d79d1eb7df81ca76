#!/usr/bin/env bash
# Sets up the machine, installs varnex from this checkout and runs its
# testthat suite. Ends with the line "N passed, M failed".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# Also run the tests that compile C++ against the sources of this checkout.
export NOT_CRAN=true

Rscript - <<'RSCRIPT'
options(warn = 1)
res <- testthat::test_dir("tests/testthat", package = "varnex",
                          load_package = "installed", stop_on_failure = FALSE,
                          reporter = testthat::ProgressReporter$new(show_praise = FALSE))
df <- as.data.frame(res)
failed <- sum(df$failed) + sum(df$error)
passed <- sum(df$nb) - sum(df$failed) - sum(df$skipped)
line <- sprintf("%d passed, %d failed", passed, failed)
out <- Sys.getenv("VARNEX_TEST_SUMMARY")
if (nzchar(out)) writeLines(line, out)
cat(line, "\n", sep = "")
quit(status = if (failed > 0) 1 else 0)
RSCRIPT
