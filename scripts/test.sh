#!/usr/bin/env bash
# Sets up, builds and runs every test. Ends with CTest's summary line.
#   scripts/test.sh              the normal build (build/ or $ORVA_BUILD_DIR)
#   scripts/test.sh --sanitize   the same tests built with AddressSanitizer and
#                                UndefinedBehaviorSanitizer in build-sanitize/ (or
#                                $ORVA_SANITIZE_BUILD_DIR); the first finding fails the test
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--sanitize" ]; then
    export ORVA_BUILD_DIR="${ORVA_SANITIZE_BUILD_DIR:-build-sanitize}"
    flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    # Set before the build too: the build runs orva-cli to seal the bundled home.
    export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
    # -O1 finds the same faults as -O2 and builds in two thirds of the time.
    scripts/build.sh -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
else
    scripts/build.sh
fi

build_dir="${ORVA_BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure --timeout 900 -j "$(nproc)"
