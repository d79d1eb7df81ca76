#!/usr/bin/env bash
# Installs what building, testing and checking varnex needs on a Debian
# machine: R and the R packages, all from Debian's archive. Packages that are
# already present are skipped. Then builds varnex from this checkout, with its
# vignette, and installs it into the first library of R's library path
# (R_LIBS, when set).
#
# The package is compiled once: a clean source tree (R CMD build without
# vignettes applies .Rbuildignore and compiles nothing) is installed, the
# vignette is built against that installation, and the tree is installed
# again with the built vignette, reusing the compiled library. Installing
# from the checkout itself would leave vignette("varnex") without its page.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

packages=(
  r-base-dev r-cran-rcpp r-cran-rcppeigen r-cran-rcppparallel r-cran-cli
  r-cran-testthat r-cran-future r-cran-future.apply r-cran-knitr
  r-cran-rmarkdown r-cran-roxygen2 r-cran-parallelly r-cran-progressr
  r-cran-digest r-cran-future.batchtools r-cran-withr r-cran-bit64 pandoc qpdf
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

export MAKEFLAGS="${MAKEFLAGS:--j2}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
log="$work/setup.log"

step() {
  # Runs a step quietly; shows its output only when it fails.
  local what="$1"
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    echo "setup: $what failed." >&2
    exit 1
  fi
}

cd "$work"
step "R CMD build" R CMD build --no-build-vignettes --no-manual "$root"
tar -xzf varnex_*.tar.gz
cd varnex
step "installing the package" R CMD INSTALL --no-multiarch .
step "building the vignette" Rscript -e '
  tools::buildVignettes(dir = ".", tangle = TRUE, quiet = TRUE)
  v <- tools::pkgVignettes(dir = ".", output = TRUE, source = TRUE)
  dir.create(file.path("inst", "doc"), recursive = TRUE, showWarnings = FALSE)
  files <- c(v$docs, v$outputs, unlist(v$sources))
  stopifnot(length(v$outputs) == length(v$docs),
            all(file.copy(files, file.path("inst", "doc"), overwrite = TRUE)))'
step "installing the package with its vignette" R CMD INSTALL --no-multiarch .
step "finding the installed vignette" Rscript -e '
  v <- vignette(package = "varnex")$results
  stopifnot("varnex" %in% v[, "Item"])'
echo "varnex $(Rscript -e 'cat(format(packageVersion("varnex")))') installed, with its vignette."
