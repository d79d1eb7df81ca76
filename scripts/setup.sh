#!/usr/bin/env bash
# Installs what building, testing and checking varnex needs on a Debian
# machine: R and the R packages, all from Debian's archive. Packages that are
# already present are skipped.
set -euo pipefail

packages=(
  r-base-dev r-cran-rcpp r-cran-rcppeigen r-cran-rcppparallel r-cran-cli
  r-cran-testthat r-cran-future r-cran-future.apply r-cran-knitr
  r-cran-rmarkdown r-cran-roxygen2 pandoc qpdf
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

# Build and install the package from this checkout.
cd "$(dirname "$0")/.."
MAKEFLAGS="${MAKEFLAGS:--j2}" R CMD INSTALL --preclean --no-multiarch . >/tmp/varnex-install.log 2>&1 || {
  cat /tmp/varnex-install.log
  exit 1
}
echo "varnex $(Rscript -e 'cat(format(packageVersion("varnex")))') installed."
