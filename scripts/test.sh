#!/usr/bin/env bash
# Sets up, builds and runs every test. Ends with CTest's summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build_dir="${ORVA_BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure --timeout 900 -j "$(nproc)"
