#!/bin/sh
# Runs a test program on a virtual X display of its own. The X keyboard library hands strndup
# counted, unterminated strings from the server, which is allowed; the sanitizer run's strict
# string checks would stop the program there.
if [ -n "${ASAN_OPTIONS:-}" ]; then
    ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
    export ASAN_OPTIONS
fi
QT_QPA_PLATFORM=xcb
export QT_QPA_PLATFORM
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$@"
