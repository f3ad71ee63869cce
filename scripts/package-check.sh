#!/usr/bin/env bash
# Checks what a user gets from a build: makes the Debian package (cpack -G DEB), checks that
# apt can resolve its dependencies, then unpacks it into one scratch root and installs the
# build with DESTDIR into another, and in each runs the installed iploc as a user would (HOME
# in a scratch folder, IPLOC_SERVICE_HOST unset): it must start the iploc-service beside it on
# demand and print real locations, and draw a chart with the iploc-chart installed with it. The
# services it started are stopped at the end.
#
#   bash scripts/package-check.sh [BUILD_DIR]      (default: build; iploc, iploc-gui,
#                                                   iploc-chart and iploc-service must be built)
# Needs the build's default service port (127.0.0.1:8443) free.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

work=$(mktemp -d)
# Stops the services started from the scratch trees (their command lines begin with $work/).
stop_services() {
    local pid pids
    pids=$(pgrep -f -- "^$work/" || true)
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    for pid in $pids; do
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    done
}
cleanup() {
    stop_services
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "package-check: $*" >&2
    exit 1
}

if (exec 3<>/dev/tcp/127.0.0.1/8443) 2>/dev/null; then
    fail "something already listens on 127.0.0.1:8443; the check needs the port free to see iploc start its service"
fi

echo "package-check: cpack -G DEB"
rm -f "$build"/iploc_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$build"/iploc_*.deb)
dpkg-deb -I "$deb" | sed -n 's/^ Depends: /package-check: Depends: /p'

echo "package-check: apt-get install --simulate $(basename "$deb")"
$SUDO apt-get install --simulate "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "its dependencies do not resolve"; }

dpkg-deb -x "$deb" "$work/deb"
DESTDIR="$work/destdir" cmake --install "$build" --prefix /usr >"$work/install.log"

# expect ROOT ADDRESS OUTPUT: the installed iploc under ROOT prints OUTPUT for ADDRESS.
expect() {
    local out
    out=$(env -u IPLOC_SERVICE_HOST -u IPLOC_HOME -u XDG_DATA_HOME HOME="$work/home-$(basename "$1")" \
        "$1/usr/bin/iploc" lookup "$2") || fail "$1/usr/bin/iploc lookup $2 failed"
    [ "$out" = "$3" ] || fail "$1/usr/bin/iploc lookup $2 printed '$out', expected '$3'"
    echo "package-check: $(basename "$1"): iploc lookup $2 -> $out"
}

# chart ROOT: the installed iploc under ROOT finds the chart helper installed with it and draws
# an SVG and a PNG (the store is empty, so the chart has its title and no bars).
chart() {
    local name
    name=$(basename "$1")
    for file in "$work/chart-$name.svg" "$work/chart-$name.png"; do
        env -u IPLOC_HOME -u XDG_DATA_HOME HOME="$work/home-$name" "$1/usr/bin/iploc" summary \
            --chart "$file" >/dev/null || fail "$1/usr/bin/iploc summary --chart $file failed"
    done
    grep -q '按国家统计' "$work/chart-$name.svg" || fail "the SVG chart under $1 has no title"
    [ "$(head -c 8 "$work/chart-$name.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
        fail "the PNG chart under $1 is not a PNG"
    echo "package-check: $name: iploc summary --chart drew an SVG and a PNG with $1/usr/libexec/iploc/iploc-chart"
}

for tree in "$work/deb" "$work/destdir"; do
    chart "$tree"
    expect "$tree" 8.8.8.8 美国Level3
    expect "$tree" 114.114.114.114 中国江苏省南京市
    expect "$tree" 2001:4860:4860::8888 美国
    # Exactly one service runs, the one installed beside iploc; it is stopped before the next tree.
    count=$(pgrep -c -f -- "^$tree/usr/bin/iploc-service " || true)
    [ "$count" -eq 1 ] || fail "expected one $tree/usr/bin/iploc-service running, found $count"
    stop_services
done
echo "package-check: the package and the installation work"
