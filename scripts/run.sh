#!/usr/bin/env bash
# Sets up, builds and starts ORVA on its home folder (made from the bundled demo installation
# the first time). With a display ($DISPLAY or $WAYLAND_DISPLAY) the desktop program starts;
# without one the script says so and shows the home with orva-cli instead. Extra arguments go
# to the program, e.g. --home DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build_dir="${ORVA_BUILD_DIR:-build}"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$build_dir/bin/orva" "$@"
fi
echo "No display (\$DISPLAY and \$WAYLAND_DISPLAY are not set), so the desktop program cannot" \
    "start; showing the home folder with orva-cli instead (xvfb-run scripts/run.sh gives a" \
    "virtual display)." >&2
exec "$build_dir/bin/orva-cli" "$@" info
