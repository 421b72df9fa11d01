#!/usr/bin/env bash
# Sets up, builds and runs ORVA on the bundled demo installation. Extra arguments go to ORVA.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build_dir="${ORVA_BUILD_DIR:-build}"
exec "$build_dir/bin/orva-cli" "$@"
