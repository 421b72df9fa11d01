#!/usr/bin/env bash
# Builds one fuzz target with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in its own build folder, and runs it for the given number of seconds.
#   fuzz/run.sh xmlparser 600
#   fuzz/run.sh saxreader 600 [extra libFuzzer options]
# Targets: xmlparser, saxreader, domedit, documentreader, documentmerge (XML inputs, fuzz/xml.dict),
# formulaparser (fuzz/formula.dict), inireader (fuzz/ini.dict), cmsverify (signed files),
# verifyreport (the verification report, XML), kortproto (fuzz/kortproto.dict),
# authority_intake (what orva-authority reads from the broker), outdocs (the outgoing registry,
# XML), readmessage (saved message files and the dispatcher's intake records), rowfile (CSV,
# TSV and JSON files of list form rows, fuzz/rowfile.dict), duedate (due-date expressions of the
# payment registry), calendar (calendar.edb, XML), advice (electronic advices and the notice
# list file, XML), plugins (the plugins of received messages on arbitrary verified content),
# refssync (answers of reference-book synchronisation, XML), weblinks (lists of web links, XML),
# confirmanswer (answers to confirmation requests and stored charge results of a confirmation),
# kort2envelope (the version 2 delivery envelope, fuzz/kort2envelope.dict), uorefuse (the review
# protocol of an authorised agency, XML), convert (document files along the fixed scripts of a
# small test type, XML), convertscripts (history.xml and versions.xml, split at the first NUL
# byte, on a fixed document), confirmstore (the confirmation-request store and its stored answers,
# the first byte choosing which: even a store, odd an answer).
# Findings (crash-*, timeout-*, leak-*) land in build-fuzz/artifacts/<target>/.
set -euo pipefail

target=${1:?usage: fuzz/run.sh TARGET SECONDS [libFuzzer options]}
seconds=${2:-600}
shift $(( $# >= 2 ? 2 : 1 ))

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVA_FUZZ_BUILD_DIR:-$root/build-fuzz}

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
    -DORVA_BUILD_FUZZ=ON -DORVA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target "fuzz_$target"

# The checked-in seeds stay untouched; the working corpus grows in the build folder.
corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
mkdir -p "$corpus" "$artifacts"
cp -n "$root/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true

# Each target's own dictionary where it has one, else the XML one.
dict=$root/fuzz/$target.dict
[[ -f $dict ]] || dict=$root/fuzz/xml.dict

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build/fuzz/fuzz_$target" "$corpus" \
    -dict="$dict" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$@"
