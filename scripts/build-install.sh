#!/usr/bin/env bash
# Installs the Debian packages and the IP data (install-deps.sh), builds iploc, iploc-gui and
# iploc-service into $IPLOC_BUILD_DIR (default: build) and installs them for this user under
# $IPLOC_PREFIX (default: ~/.local): the programs in bin/, the data in share/iploc/, the manual
# pages, the desktop entry and icon, the systemd user unit. Run by run.sh and run-gui.sh.
# Root or sudo is needed only for the package install.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${IPLOC_BUILD_DIR:-build}
prefix=${IPLOC_PREFIX:-$HOME/.local}

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja
cmake --build "$build" --target iploc iploc-gui iploc-service iploc_geodata_files
cmake --install "$build" --prefix "$prefix" | grep -v 'Up-to-date' || true
echo "build-install: iploc, iploc-gui and iploc-service are in $prefix/bin (files listed in $build/install_manifest.txt)"
