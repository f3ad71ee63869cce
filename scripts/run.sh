#!/usr/bin/env bash
# The README's first command. Installs what is needed, builds iploc, iploc-gui and iploc-service
# and installs them for this user under ~/.local (build-install.sh), then shows them at work on
# real public addresses: with a display, the window (run-gui.sh); otherwise a command-line demo
# (lookups, a batch run over a small workbook of real addresses, the export, read back).
#
# No service is started by hand: the first lookup starts iploc-service on demand (127.0.0.1:8443,
# the installed data), and it stops by itself after 10 idle minutes. Afterwards the commands of
# the README's "Using it" work in any shell whose PATH holds ~/.local/bin.
#
# The demo's program directory (its store, workbook and result) is $IPLOC_BUILD_DIR/demo (default
# build/demo), made afresh on every run, so the demo leaves your own store alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then exec bash scripts/run-gui.sh "$@"; fi

build=${IPLOC_BUILD_DIR:-build}
prefix=${IPLOC_PREFIX:-$HOME/.local}
bash scripts/build-install.sh
iploc=$prefix/bin/iploc

demo="$root/$build/demo"
rm -rf "$demo"
mkdir -p "$demo"
export IPLOC_HOME="$demo"

echo
echo "== iploc lookup: real public addresses (the first one starts iploc-service) =="
for address in 8.8.8.8 114.114.114.114 1.1.1.1 223.5.5.5 2001:4860:4860::8888; do
    printf '%-22s %s\n' "$address" "$("$iploc" lookup "$address")"
done

echo
echo "== a workbook of real addresses: $demo/addresses.xlsx =="
/usr/bin/python3 - "$demo/addresses.xlsx" <<'PY'
import sys, openpyxl
# Public DNS resolvers, IPv4 and IPv6; the last one again (answered from memory in the batch).
addresses = ['8.8.8.8', '114.114.114.114', '1.1.1.1', '223.5.5.5', '180.76.76.76',
             '119.29.29.29', '9.9.9.9', '208.67.222.222', '2001:4860:4860::8888',
             '2400:3200::1', '8.8.8.8']
book = openpyxl.Workbook()
for row, address in enumerate(addresses, start=1):
    book.active.cell(row=row, column=1).value = address
book.save(sys.argv[1])
print(' '.join(addresses))
PY

echo
echo "== iploc batch =="
"$iploc" batch "$demo/addresses.xlsx"
echo
echo "== iploc export =="
export_out=$("$iploc" export "$demo/addresses.xlsx")
echo "$export_out"
result=$(printf '%s\n' "$export_out" | sed -n 's/^结果文件：//p')
echo
echo "== the result, read back =="
/usr/bin/python3 - "$result" <<'PY'
import sys, openpyxl
for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(max_col=6, values_only=True):
    print(' | '.join('' if v is None else str(v) for v in row))
PY

echo
echo "iploc is installed in $prefix/bin; iploc-service answers at 127.0.0.1:8443 until it has been idle for"
echo "10 minutes, and the next lookup starts it again. Try: iploc lookup 1.12.0.1   (see README, \"Using it\")"
case ":$PATH:" in
*":$prefix/bin:"*) ;;
*)
    echo "$prefix/bin is not on this shell's PATH yet (Debian's ~/.profile adds ~/.local/bin at the next"
    echo "login when it exists). For this shell:"
    echo "    export PATH=\"$prefix/bin:\$PATH\""
    ;;
esac
