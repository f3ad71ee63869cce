#!/usr/bin/env bash
# Takes docs/screenshot.png: the real window, with the title bar a window manager gives it,
# after a single lookup of a real address against the local location service, so a reviewer sees what a
# user sees.
#
#   bash scripts/screenshot.sh [BUILD_DIR] [OUTPUT.png] [ADDRESS]
#
# BUILD_DIR (default: build) must hold bin/iploc-service and bin/gui_screenshot, built
# with the window and the tests on (the defaults). The window runs under Xvfb with openbox
# as its window manager (both from scripts/install-deps.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
output=$(realpath -m "${2:-$root/docs/screenshot.png}")
address=${3:-8.8.8.8}

for program in "$build/bin/iploc-service" "$build/bin/gui_screenshot" "$(command -v openbox || echo openbox)"; do
    if [ ! -x "$program" ]; then
        echo "screenshot.sh: $program is missing; build it (cmake --build $build --target" \
            "iploc-service gui_screenshot) or run scripts/install-deps.sh" >&2
        exit 1
    fi
done

work=$(mktemp -d)
service=
cleanup() {
    if [ -n "$service" ]; then kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

# The real databases of the build tree (build/share/iploc, from scripts/install-deps.sh).
"$build/bin/iploc-service" --port 0 --port-file "$work/port" --data-dir "$work/service" 2>"$work/service.log" &
service=$!
for _ in $(seq 1 600); do
    [ -s "$work/port" ] && break
    kill -0 "$service" 2>/dev/null || { cat "$work/service.log" >&2; exit 1; }
    sleep 0.1
done
[ -s "$work/port" ] || { echo "screenshot.sh: iploc-service did not start" >&2; exit 1; }

# Runs on the Xvfb display: openbox first (its settings and log kept in the work folder),
# the window once openbox has started, openbox stopped afterwards.
on_display='
    work=$1; shift
    XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
        openbox --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
    wm=$!
    for _ in $(seq 1 300); do [ -e "$work/wm-ready" ] && break; sleep 0.1; done
    [ -e "$work/wm-ready" ] || { echo "screenshot.sh: openbox did not start" >&2; cat "$work/openbox.log" >&2; exit 1; }
    status=0
    "$@" || status=$?
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    exit $status'

mkdir -p "$(dirname "$output")" "$work/home"
IPLOC_HOME="$work/home" IPLOC_SERVICE_HOST="127.0.0.1:$(cat "$work/port")" QT_QPA_PLATFORM=xcb \
    xvfb-run --auto-servernum --server-args="-screen 0 640x400x24 -br -nolisten tcp" \
    bash -c "$on_display" on-display "$work" "$build/bin/gui_screenshot" "$output" "$address"
echo "screenshot.sh: wrote $output"
