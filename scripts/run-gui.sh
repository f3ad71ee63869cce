#!/usr/bin/env bash
# Opens the window when a display is present: installs what is needed, builds and installs
# iploc, iploc-gui and iploc-service for this user under ~/.local (build-install.sh), writes a
# small workbook of real public addresses and opens the installed iploc-gui. Its first lookup
# starts iploc-service on demand (127.0.0.1:8443, the installed data); the service stops by
# itself after 10 idle minutes. Without a display ($DISPLAY and $WAYLAND_DISPLAY unset) it runs
# the command-line demo, scripts/run.sh, instead.
#
# The window's program directory (store, workbook, exported results) is $IPLOC_BUILD_DIR/gui-demo
# (default build/gui-demo), kept between runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run-gui.sh: no display; running the command-line demo instead"
    exec bash scripts/run.sh "$@"
fi

build=${IPLOC_BUILD_DIR:-build}
prefix=${IPLOC_PREFIX:-$HOME/.local}
bash scripts/build-install.sh
demo="$root/$build/gui-demo"
mkdir -p "$demo"

/usr/bin/python3 - "$demo/addresses.xlsx" <<'PY'
import sys, openpyxl
addresses = ['8.8.8.8', '114.114.114.114', '1.1.1.1', '223.5.5.5', '180.76.76.76',
             '119.29.29.29', '2001:4860:4860::8888', '2400:3200::1']
book = openpyxl.Workbook()
for row, address in enumerate(addresses, start=1):
    book.active.cell(row=row, column=1).value = address
book.save(sys.argv[1])
PY

echo "run-gui.sh: try 114.114.114.114 with 单次查询 (the first lookup starts iploc-service),"
echo "run-gui.sh: or 导入文件 $demo/addresses.xlsx and 批量查询."
IPLOC_HOME="$demo" "$prefix/bin/iploc-gui"
