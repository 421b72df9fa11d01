#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing ORVA needs.
# Quick when everything is already there: apt-get runs only for what is missing.
# The broker package may start its own service on install; ORVA never uses or stops it: its
# scripts and tests run throwaway nodes of their own (scripts/delivery.sh).
set -euo pipefail

packages=(
    g++ cmake ninja-build ccache pkg-config git
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libxml2-dev zlib1g-dev libssl-dev openssl libsqlite3-dev
    libbenchmark-dev libmuparser-dev libxml2-utils
    clang libclang-rt-14-dev
    fonts-dejavu-core xvfb xauth xdotool imagemagick
    poppler-utils qt6-translations-l10n
    dpkg-dev desktop-file-utils shared-mime-info
    rabbitmq-server librabbitmq-dev python3
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
