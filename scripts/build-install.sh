#!/usr/bin/env bash
# Installs the Debian packages and the IP data (install-deps.sh), builds iploc, iploc-gui,
# iploc-service and the chart helper into $IPLOC_BUILD_DIR (default: build) and installs them
# for this user under $IPLOC_PREFIX (default: ~/.local): the programs in bin/, the chart helper
# in libexec/iploc/, the data in share/iploc/, the manual pages, the desktop entry and icon, the
# systemd user unit. Run by run.sh and run-gui.sh; a failed install ends it with status 1.
# Root or sudo is needed only for the package install.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${IPLOC_BUILD_DIR:-build}
prefix=${IPLOC_PREFIX:-$HOME/.local}

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja
# Everything the install rules copy: the three programs, the chart helper of `iploc summary
# --chart` (libexec/iploc/iploc-chart) and the databases.
cmake --build "$build" --target iploc iploc-gui iploc-service iploc-chart iploc_geodata_files
if ! cmake --install "$build" --prefix "$prefix" >"$build/install.log" 2>&1; then
  cat "$build/install.log" >&2
  echo "build-install: the install into $prefix failed (see above)" >&2
  exit 1
fi
grep -v 'Up-to-date' "$build/install.log" || true
echo "build-install: iploc, iploc-gui and iploc-service are in $prefix/bin (files listed in $build/install_manifest.txt)"
