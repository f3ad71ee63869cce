#!/usr/bin/env bash
# Peak memory and time of the whole programs on a full sheet: `iploc batch` over 1,048,576 rows
# of distinct addresses against iploc-service, then `iploc export` of the 1,048,576 records into
# a copy of that workbook. With a second build directory the same two runs are made with its
# iploc too, in the same run against the same service, as the "before" figures.
#
#   bash bench/app/million_rows.sh [BIN_DIR] [BEFORE_BIN_DIR] [ROWS]
#                                   (defaults: build/bin, none, 1048576)
#
# Goals: batch peak RSS <= 250 MiB, export <= 400 MiB, each no slower than before. A build of
# another commit for BEFORE_BIN_DIR (only iploc is used from it), without touching a checkout:
#   git archive main | tar -x -C /tmp/iploc-main-src
#   cmake -S /tmp/iploc-main-src -B /tmp/iploc-main-build -G Ninja -DIPLOC_BUILD_GUI=OFF \
#       -DIPLOC_BUILD_TESTS=OFF -DIPLOC_BUILD_BENCH=OFF && cmake --build /tmp/iploc-main-build --target iploc
set -euo pipefail

bin_dir=$(cd "${1:-build/bin}" && pwd)
before_dir=${2:-}
[[ -n $before_dir ]] && before_dir=$(cd "$before_dir" && pwd)
rows=${3:-1048576}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../local_service.sh"
start_local_service "$bin_dir"
host=$service_host

echo "writing a workbook of $rows distinct addresses ..." >&2
/usr/bin/python3 - "$rows" "$work/addresses.xlsx" <<'PY'
import sys, openpyxl
rows, path = int(sys.argv[1]), sys.argv[2]
book = openpyxl.Workbook(write_only=True)
sheet = book.create_sheet()
for i in range(rows):
    sheet.append(['1.%d.%d.%d' % (12 + i // 65536, i // 256 % 256, i % 256)])
book.save(path)
PY

# Runs `iploc ARGS` of the build in $1 with the home $2; prints "seconds peak-MiB".
measure() {
    local iploc=$1/iploc home=$2
    shift 2
    IPLOC_HOME="$home" IPLOC_SERVICE_HOST="$host" /usr/bin/time -f "%e %M" -o "$home/time" \
        "$iploc" "$@" >"$home/out" 2>"$home/err" || { cat "$home/out" "$home/err" >&2; exit 1; }
    awk '{ printf "%.1f %.0f\n", $1, $2 / 1024 }' "$home/time"
}

report() { # label build-dir
    local home=$work/home-$1
    mkdir -p "$home"
    read -r batch_s batch_mib < <(measure "$2" "$home" batch "$work/addresses.xlsx")
    grep -q "已处理${rows}个数据" "$home/out" || { echo "$1: the batch did not store $rows rows" >&2; exit 1; }
    read -r export_s export_mib < <(measure "$2" "$home" export "$work/addresses.xlsx")
    grep -q "导出成功" "$home/out" || { echo "$1: the export failed" >&2; exit 1; }
    printf '%-7s batch: %7.1f s, peak %5d MiB | export: %6.1f s, peak %5d MiB\n' \
        "$1" "$batch_s" "$batch_mib" "$export_s" "$export_mib"
}

echo "$rows rows, distinct addresses, iploc-service on loopback"
[[ -n $before_dir ]] && report before "$before_dir"
report after "$bin_dir"
echo "goals: batch peak <= 250 MiB, export peak <= 400 MiB, each no slower than before"
