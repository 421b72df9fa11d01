#!/usr/bin/env bash
# Renders every page of every demo document, the main window with its login and dialogs, the
# user, password and taxpayer-data windows, a question with Qt's standard buttons, the
# document window (docwindow_<language>*.png) with its go-to-page and error windows, the
# help window, the confirmation window (confirm_plain|extra|210_<language>.png) with its printed
# report (report_confirmation_<language>.png) and the prescription (report_prescription_*), the
# three connection states of the status bar (main_connection_*), the delivery client version
# dialog (kortversion_*), the question at exit while the outbox holds messages (exit_outbox_*) and
# the tax calendar as grid, list and popup (calendar_grid|list|popup_<language>.png), the
# registry window (registry_standard|layout_e|offices_*), the box of the check before sending
# (presend_error_*), the notice windows (notice_warning|journal|request|advice_<language>.png) and
# the differences of two returns with their printed list (compare_window|report_<language>.png), the
# converter dialog with free and with locked fields (convertor_free|locked_<language>.png), the
# synchronisation, web-link and tax-code menus (main_menu_sync|weblinks|taxcode_*), the period of
# a synchronisation request (sync_period_*), the proxy credentials dialog (proxy_login_*), a
# page of the tax code in the help window (help_taxcode_*), the outgoing documents window with its
# menu and filter (outdoc_window|menu|filter_*), the confirmation-request window with its period
# dialog (confirmrequest_window|period_*) and the window of requests that may not be repeated yet
# (message_monitor_*), in
# both languages, to PNG files, offscreen; and every demo document printed to PDF
# (print_<type>_<version>.pdf) with its printed pages as PNG files.
# Usage: scripts/screenshots.sh [OUTPUT_FOLDER]   (default: build/screenshots)
# Builds what it needs in $ORVA_BUILD_DIR (default: build); the pages are read from a copy of
# the bundled demo home, which stays untouched. Fails when a page reports a problem.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ORVA_BUILD_DIR:-build}"
out="${1:-$build_dir/screenshots}"
if [ ! -f "$build_dir/build.ninja" ] && [ ! -f "$build_dir/Makefile" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build_dir" --target orva-pageshots orva-windowshots orva-cli orva_bundled_home -j 2
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
cp -a "$build_dir/share/orva/home/." "$home/"
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen "$build_dir/bin/orva-pageshots" --home "$home" --out "$out" \
    --lang 1251,1252
# The window pictures log a user in and open documents: they get a home of their own.
windows_home="$(mktemp -d)"
trap 'rm -rf "$home" "$windows_home"' EXIT
cp -a "$build_dir/share/orva/home/." "$windows_home/"
QT_QPA_PLATFORM=offscreen "$build_dir/bin/orva-windowshots" --home "$windows_home" --out "$out" \
    --lang 1251,1252
# The printed pages: a new document of each demo version, as orva-cli prints it.
for version_folder in "$windows_home"/Repository/d*.*.*; do
    name="$(basename "$version_folder")"
    type="${name%.*}"
    version="${name##*.}"
    pdf="$out/print_${type}_${version}.pdf"
    "$build_dir/bin/orva-cli" --home "$windows_home" new "$type" "$version" \
        -o "$windows_home/print.ovz" >/dev/null
    "$build_dir/bin/orva-cli" --home "$windows_home" print "$windows_home/print.ovz" -o "$pdf" \
        >/dev/null
    pdftoppm -r 60 -png "$pdf" "$out/print_${type}_${version}"
done
echo "Images in $out"
