#!/usr/bin/env bash
# Runs every benchmark of the project in one go and prints one table: what is measured, our
# figure, the baseline measured in the same run, the ratio and the goal. The table (with the
# machine it ran on) is also written into bench/README.md.
#
#   bash bench/run-all.sh [--quick]
#
# Builds what it needs in build-bench (RelWithDebInfo, no window). --quick runs smaller counts
# (for a check that everything still runs; its figures are noisier). IPLOC_BENCH_BUILD_DIR
# names another build directory; IPLOC_BENCH_NO_README=1 leaves bench/README.md alone.
# IPLOC_BENCH_BEFORE_BIN names the bin directory of an earlier build whose iploc the million-row
# runs also measure, as their baseline (bench/app/million_rows.sh says how to make one).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

quick=0
[[ "${1:-}" == --quick ]] && quick=1
build=${IPLOC_BENCH_BUILD_DIR:-build-bench}
if ((quick)); then
    reps=3 service_requests=300 batch_rows=1000 batch_rounds=1 workbook_rows=10000 nginx_seconds=2 nginx_rounds=1 startup_rounds=5 cli_rounds=30
    latency_rows=300 million_rows=65536 summary_rows=100000
else
    reps=7 service_requests=2000 batch_rows=10000 batch_rounds=3 workbook_rows=100000 nginx_seconds=5 nginx_rounds=3 startup_rounds=20 cli_rounds=300
    latency_rows=2000 million_rows=1048576 summary_rows=1000000
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIPLOC_BUILD_GUI=OFF \
    -DIPLOC_BUILD_TESTS=ON -DIPLOC_BUILD_BENCH=ON >/dev/null
# bench/all: every executable under bench/ (Ninja's per-folder target), plus the programs the
# scripts drive.
cmake --build "$build" -j"${IPLOC_BENCH_JOBS:-2}" --target bench/all iploc iploc-service
bin=$root/$build/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=$work/rows.tsv # measured | ours | baseline | ratio | goal
: >"$rows"

# A Google Benchmark executable's JSON results: pairs of (ours, baseline) names turned into rows.
# Arguments: executable, then "label|our benchmark|baseline benchmark|field|unit|goal" rows; the
# field is cpu_time or real_time (the median over the repetitions); the ratio is ours / baseline.
google_bench() {
    local exe=$1
    shift
    echo "== $(basename "$exe")" >&2
    "$exe" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
        --benchmark_out="$work/out.json" --benchmark_out_format=json >"$work/$(basename "$exe").log" 2>&1
    /usr/bin/python3 - "$work/out.json" "$@" >>"$rows" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["benchmarks"]
def median(name, field):
    runs = [r for r in results if r.get("run_type") == "iteration" and not r.get("error_occurred")
            and r["run_name"].split("/")[0] == name]
    if not runs:
        sys.exit("no results for " + name)
    return statistics.median(r[field] for r in runs), runs[0]["time_unit"]
units = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
def shown(value, unit, want):
    number = value * units[unit] / units[want]
    digits = 0 if number >= 100 else 1 if number >= 10 else 2
    return "%.*f %s" % (digits, number, "µs" if want == "us" else want)
for row_text in sys.argv[2:]:
    label, ours, base, field, want, goal = row_text.split("|")
    our_value, our_unit = median(ours, field)
    base_value, base_unit = median(base, field)
    ratio = (our_value * units[our_unit]) / (base_value * units[base_unit])
    print("\t".join([label, shown(our_value, our_unit, want), shown(base_value, base_unit, want),
                     "%.2f× the time" % ratio, goal]))
PY
}

google_bench "$bin/text_conversion_bench" \
    "Utf8ToAnsi, 4 KiB mixed Chinese/ASCII (CPU) vs ICU ucnv_convert|BM_Utf8ToAnsi|BM_RawUtf8To936|cpu_time|us|≤ 1.5× the time" \
    "AnsiToUtf16, 4 KiB (CPU) vs ICU ucnv_convert|BM_AnsiToUtf16|BM_Raw936ToUtf16LE|cpu_time|us|≤ 1.5× the time"
google_bench "$bin/json_bench" \
    "JsonObject Parse + five GetText of an answer (CPU) vs nlohmann DOM|JsonObjectParseAndRead|LibraryDomParseAndRead|cpu_time|us|≤ 2× the time"
google_bench "$bin/web_request_bench" \
    "WebRequest HTTPS GET, loopback, per request (wall) vs one reused raw libcurl handle|WebRequestCalls|RawCurlReusedHandle|real_time|us|≤ 1.25× the time (≥ 0.8× the rate)"
google_bench "$bin/geodata_bench" \
    "ip2region .db reader: one lookup, random IPv4 (CPU) vs binary search over its ranges in an array|DbReaderLookup|DbRangesBinarySearch|cpu_time|ns|≤ 1.5× the time" \
    "ip2region .xdb reader (structure 2, the same ranges): one lookup (CPU) vs the same array|XdbReaderLookup|DbRangesBinarySearch|cpu_time|ns|≤ 1.5× the time" \
    "MaxMind .mmdb reader (installed country file): one lookup, random IPv4 (CPU) vs binary search over its networks in an array|MmdbReaderLookup|MmdbRangesBinarySearch|cpu_time|ns|≤ 1.5× the time"
(cd "$work" && google_bench "$bin/store_bench" \
    "ResultStore: 100,000 record appends (wall) vs plain SQLite inserts, same settings|StoreAppend|RawSqliteInsert|real_time|ms|≤ 1.25× the time (≥ 0.8× the rate)")

echo "== workbook_vs_openpyxl.py" >&2
/usr/bin/python3 bench/workbook/workbook_vs_openpyxl.py "$build" "$workbook_rows" >"$work/workbook.log"
/usr/bin/python3 - "$work/workbook.log" >>"$rows" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
rows = int(re.search(r"rows: (\d+)", text).group(1))
def pair(pattern):
    m = re.search(pattern, text)
    if not m:
        sys.exit("workbook benchmark output not understood: " + pattern)
    return float(m.group(1)), float(m.group(2))
ours, theirs = pair(r"read column A:\s+ours ([\d.]+) s, openpyxl ([\d.]+) s")
print("Workbook: read column A of %d rows (.xlsx) vs openpyxl read-only\t%.3f s\t%.3f s\t%.1f× faster\t≥ 20× faster" % (rows, ours, theirs, theirs / ours))
ours, theirs = pair(r"cells \+ save: ours ([\d.]+) s, openpyxl ([\d.]+) s")
print("Workbook: write %d cells + save vs openpyxl\t%.3f s\t%.3f s\t%.1f× faster\t≥ 20× faster" % (rows * 6, ours, theirs, theirs / ours))
ours, theirs = pair(r"new workbook\): ours ([\d.]+) s, libxlsxwriter ([\d.]+) s")
print("Workbook: the same write vs libxlsxwriter making a new workbook\t%.3f s\t%.3f s\t%.2f× the time\t≤ 2× the time" % (ours, theirs, ours / theirs))
m = re.search(r"peak memory: read (\d+) rows ([\d.]+) MB", text)
print("Workbook: peak memory reading %s rows\t%s MB\t—\t—\t< 100 MB" % (m.group(1), m.group(2)))
m = re.search(r"read 1048576 rows ([\d.]+) MB", text)
print("Workbook: peak memory reading 1,048,576 rows\t%s MB\t—\t—\t< 1024 MB" % m.group(1))
PY

echo "== batch_vs_raw.sh" >&2
bash bench/app/batch_vs_raw.sh "$bin" "$batch_rows" "$batch_rounds" >"$work/batch.log"
/usr/bin/python3 - "$work/batch.log" "$batch_rows" >>"$rows" <<'PY'
import re, statistics, sys
text = open(sys.argv[1]).read()
raw = [float(x) for x in re.findall(r"round \d+: raw\s+([\d.]+) rows/s", text)]
ours = [float(x) for x in re.findall(r"\| iploc batch\s+([\d.]+)", text)]
median_ratio = re.search(r"batch/raw\s+([\d.]+)\s+\(goal", text)
if not raw or not ours or not median_ratio:
    sys.stderr.write(text)
    sys.exit("batch benchmark output not understood")
raw, ours, ratio = statistics.median(raw), statistics.median(ours), float(median_ratio.group(1))
print("iploc batch, %s addresses against iploc-service (whole program, 8 in flight) vs raw libcurl, one reused handle (median of rounds)\t%.0f rows/s\t%.0f rows/s\t%.2f× the rate\t≥ 1.0× the rate" % (sys.argv[2], ours, raw, ratio))
PY

echo "== app_batch_latency" >&2
"$bin/app_batch_latency" "$bin" "$latency_rows" 30 >"$work/latency.log" || true
/usr/bin/python3 - "$work/latency.log" >>"$rows" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
m = re.search(r"jobs 8: ([\d.]+) rows/s .*\| jobs 1: ([\d.]+) rows/s", text)
if not m or "at most 1 each" not in text or "workbook order: yes" not in text:
    sys.stderr.write(text)
    sys.exit("latency benchmark failed or not understood")
rows = re.search(r"(\d+) distinct addresses", text).group(1)
eight, one = float(m.group(1)), float(m.group(2))
print("iploc batch --jobs 8, %s addresses, service answering in 30 ms (one request per address, export equal to --jobs 1) vs --jobs 1\t%.0f rows/s\t%.0f rows/s\t%.1f× the rate\t≥ 200 rows/s (0.75 × 8 / latency)" % (rows, eight, one, eight / one))
PY

echo "== million_rows.sh" >&2
bash bench/app/million_rows.sh "$bin" "${IPLOC_BENCH_BEFORE_BIN:-}" "$million_rows" >"$work/million.log"
/usr/bin/python3 - "$work/million.log" "$million_rows" >>"$rows" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
def figures(label):
    m = re.search(label + r"\s+batch:\s+([\d.]+) s, peak\s+(\d+) MiB \| export:\s+([\d.]+) s, peak\s+(\d+) MiB", text)
    return tuple(float(x) for x in m.groups()) if m else None
after, before = figures("after"), figures("before")
if not after:
    sys.stderr.write(text)
    sys.exit("million-row benchmark not understood")
rows = int(sys.argv[2])
def base(i, unit):
    return ("%.0f %s" % (before[i], unit)) if before else "—"
def ratio(i):
    return ("%.2f× the %s" % (after[i] / before[i], "time" if i % 2 == 0 else "memory")) if before else "—"
print("iploc batch, %d rows: peak RSS (before: IPLOC_BENCH_BEFORE_BIN)\t%.0f MiB\t%s\t%s\t≤ 250 MiB" % (rows, after[1], base(1, "MiB"), ratio(1)))
print("iploc batch, %d rows: time\t%.0f s\t%s\t%s\tno slower than before" % (rows, after[0], base(0, "s"), ratio(0)))
print("iploc export, %d records: peak RSS\t%.0f MiB\t%s\t%s\t≤ 400 MiB" % (rows, after[3], base(3, "MiB"), ratio(3)))
print("iploc export, %d records: time\t%.1f s\t%s\t%s\tno slower than before" % (rows, after[2], base(2, "s"), ratio(2)))
PY

echo "== summary_vs_sqlite.sh" >&2
bash bench/app/summary_vs_sqlite.sh "$bin" "$summary_rows" "$reps" >"$work/summary.log"
/usr/bin/python3 - "$work/summary.log" >>"$rows" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
cpu = re.search(r"CPU: iploc summary ([\d.]+) s, sqlite3 ([\d.]+) s", text)
mem = re.search(r"peak memory: iploc summary ([\d.]+) MiB, sqlite3 ([\d.]+) MiB; iploc summary on (\d+) records ([\d.]+) MiB", text)
rows = re.search(r"records: (\d+), groups: (\d+)", text)
if not cpu or not mem or not rows:
    sys.stderr.write(text)
    sys.exit("summary benchmark output not understood")
ours, base = float(cpu.group(1)), float(cpu.group(2))
print("iploc summary, %s stored records in %s groups (CPU, user + system, median) vs the sqlite3 shell running the same GROUP BY on the same file\t%.2f s\t%.2f s\t%.2f× the time\t< 1 s CPU" % (rows.group(1), rows.group(2), ours, base, ours / base))
print("iploc summary, %s stored records: peak RSS (on %s records: %s MiB) vs the sqlite3 shell\t%s MiB\t%s MiB\t%.2f× the memory\tflat memory" % (rows.group(1), mem.group(3), mem.group(4), mem.group(1), mem.group(2), float(mem.group(1)) / float(mem.group(2))))
PY

echo "== requests.sh" >&2
bash bench/location_service/requests.sh "$bin" "$service_requests" >"$work/service.log"
/usr/bin/python3 - "$work/service.log" "$service_requests" >>"$rows" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
kept = float(re.search(r"kept-alive connection:\s+([\d.]+)", text).group(1))
fresh = float(re.search(r"connection per request:\s+([\d.]+)", text).group(1))
print("iploc-service: %s sequential requests on one kept-alive connection vs a connection per request\t%.0f requests/s\t%.0f requests/s\t%.1f× the rate\tnot stated" % (sys.argv[2], kept, fresh, kept / fresh))
PY

echo "== versus_nginx.sh" >&2
bash bench/location_service/versus_nginx.sh "$bin" "$nginx_seconds" "$nginx_rounds" >"$work/nginx.log"
/usr/bin/python3 - "$work/nginx.log" >>"$rows" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
line = r"%d clients %s\s+([\d.]+) requests/s\s+p99\s+([\d.]+) ms\s+CPU\s+([\d.]+) us/request\s+errors (\d+)"
for clients in (1, 16, 64):
    runs = {}
    for name in ("ours", "nginx"):
        m = re.search(line % (clients, name), text)
        if not m:
            sys.stderr.write(text)
            sys.exit("versus_nginx output not understood")
        runs[name] = [float(x) for x in m.groups()]
    ours, nginx = runs["ours"], runs["nginx"]
    shown = lambda r: "%.0f requests/s (p99 %.2f ms, %d errors)" % (r[0], r[1], r[3])
    print("iploc-service vs nginx, same JSON and certificate, %d keep-alive client%s (wrk): answered requests/s\t%s\t%s\t%.2f× the rate\t≥ 0.8× the rate, no errors" % (clients, "s" * (clients > 1), shown(ours), shown(nginx), ours[0] / nginx[0]))
for clients in (1, 16, 64):
    ours = float(re.search(line % (clients, "ours"), text).group(3))
    nginx = float(re.search(line % (clients, "nginx"), text).group(3))
    print("iploc-service vs nginx, %d keep-alive client%s: server CPU per request\t%.1f µs\t%.1f µs\t%.2f× the time\t≤ 1.5× the time" % (clients, "s" * (clients > 1), ours, nginx, ours / nginx))
PY
echo "== startup_time.py" >&2
/usr/bin/python3 bench/geodata/startup_time.py "$bin" "$startup_rounds" >"$work/startup.log"
/usr/bin/python3 - "$work/startup.log" >>"$rows" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
ours = float(re.search(r"default data: ([\d.]+) ms", text).group(1))
base = float(re.search(r"no database: ([\d.]+) ms", text).group(1))
print("iploc-service start-up, exec to listening, with the default data (.db + .mmdb) vs with no database (median)\t%.1f ms\t%.1f ms\t%.2f× the time\t< 100 ms" % (ours, base, ours / base))
PY

echo "== cli/startup.py" >&2
/usr/bin/python3 bench/cli/startup.py "$bin" "$cli_rounds" >"$work/cli.log"
/usr/bin/python3 - "$work/cli.log" >>"$rows" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
def median(label):
    return float(re.search(label + r": ([\d.]+) ms", text).group(1))
lookup, curl = median("iploc lookup"), median("one-shot curl")
start, true = median("iploc --version"), median("/bin/true")
print("iploc lookup ADDRESS end to end vs a one-shot curl of the same URL, same running iploc-service (alternating, median)\t%.2f ms\t%.2f ms\t%.2f× the time\t≤ 1.15× the time" % (lookup, curl, lookup / curl))
print("iploc --version (the program's start alone) vs /bin/true (alternating, median)\t%.2f ms\t%.2f ms\t%.2f× the time\tnot stated" % (start, true, start / true))
PY

table=$work/table.md
{
    echo "| Measured | Ours | Baseline (same run) | Ratio | Goal |"
    echo "|---|---|---|---|---|"
    awk -F'\t' '{ printf "| %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5 }' "$rows"
} >"$table"
cat "$table"

if [[ "${IPLOC_BENCH_NO_README:-0}" != 1 ]]; then
    {
        cat <<'EOF'
# Benchmarks

Every benchmark of the project, run in one go by

    bash bench/run-all.sh

which builds what it needs in `build-bench` (RelWithDebInfo) and prints this table. Each figure
is set beside a baseline measured in the same run, on the same machine and under the same load,
so the ratio is the figure to compare; absolute times vary with the machine. The Google
Benchmark pairs run interleaved with several repetitions (medians shown); the scripts alternate
their two sides. What each benchmark does, and how to run it alone, is written at the top of
its source: bench/text, bench/json, bench/web, bench/geodata, bench/store, bench/workbook, bench/app,
bench/location_service, bench/cli.

The batch benchmarks alone (a build with the benchmarks and tests on, e.g. `cmake --build build
--target iploc iploc-service app_batch_latency app_raw_request_rate app_lookup_rate`):

    build/bin/app_batch_latency build/bin 2000 30                  # --jobs 8 vs --jobs 1, answers after 30 ms
    bash bench/app/batch_vs_raw.sh build/bin 10000 3              # 8 in flight vs one reused raw libcurl handle
    bash bench/app/million_rows.sh build/bin BEFORE_BIN 1048576   # peak RSS and time of batch and export
    bash bench/app/summary_vs_sqlite.sh build/bin 1000000 5       # iploc summary vs the sqlite3 shell

The command line's start-up alone (`cmake --build build --target iploc iploc-service`):

    /usr/bin/python3 bench/cli/startup.py build/bin 300          # iploc lookup vs one-shot curl; iploc --version vs /bin/true

BEFORE_BIN is the bin directory of an earlier build (bench/app/million_rows.sh says how to make
one without touching a checkout); `IPLOC_BENCH_BEFORE_BIN=BEFORE_BIN bash bench/run-all.sh` puts
its figures into the table as the baseline of the million-row rows.

EOF
        echo "Last run: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)$( ((quick)) && echo ', --quick')."
        echo
        cat "$table"
    } >bench/README.md
    echo "(written to bench/README.md)"
fi
