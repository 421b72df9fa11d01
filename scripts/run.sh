#!/usr/bin/env bash
# Sets up, builds and starts ORVA on its home folder (made from the bundled demo installation
# the first time). With a display ($DISPLAY or $WAYLAND_DISPLAY) the desktop program starts;
# without one the script says so and shows the home with orva-cli instead. Extra arguments go
# to the program, e.g. --home DIR.
#
# With the desktop program, the delivery system runs on this machine too (scripts/delivery.sh:
# a throwaway broker node, the simulated authority and orva-kortd), and stops when the program
# ends. ORVA_DELIVERY=loopback skips it: orva-kortd then delivers into its own inbox.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
build_dir="${ORVA_BUILD_DIR:-build}"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    if [ "${ORVA_DELIVERY:-broker}" = broker ]; then
        home_args=()
        previous=""
        for arg in "$@"; do
            [ "$previous" = --home ] && home_args=(--home "$arg")
            case "$arg" in --home=*) home_args=(--home "${arg#--home=}") ;; esac
            previous="$arg"
        done
        if scripts/delivery.sh start "${home_args[@]}"; then
            trap 'scripts/delivery.sh stop "${home_args[@]}"' EXIT
        else
            echo "The delivery system did not start; orva-kortd falls back to its configured link." >&2
        fi
        "$build_dir/bin/orva" "$@"
        exit
    fi
    exec "$build_dir/bin/orva" "$@"
fi
echo "No display (\$DISPLAY and \$WAYLAND_DISPLAY are not set), so the desktop program cannot" \
    "start; showing the home folder with orva-cli instead (xvfb-run scripts/run.sh gives a" \
    "virtual display)." >&2
exec "$build_dir/bin/orva-cli" "$@" info
