#!/usr/bin/env bash
# Sets up the machine, installs varnex from this checkout and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
Rscript inst/scripts/demo.R
