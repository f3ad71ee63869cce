#!/usr/bin/env bash
# CPU time and peak memory of `iploc summary` over a store of ROWS records, against the sqlite3
# shell running the same GROUP BY on the same file, in the same run (the two alternate, ROUNDS
# rounds, medians shown). The store is made by iploc itself (`iploc count` creates it) and filled
# with code page 936 values shaped like a real batch: 200 countries, a few heavy and a long tail,
# about a fifth of the records without a country (the 未知 group). A second store of ROWS / 10
# records shows whether the summary's memory grows with the store.
#
#   bash bench/app/summary_vs_sqlite.sh [BIN_DIR] [ROWS] [ROUNDS]   (defaults: build/bin, 1000000, 5)
#
# Goal: under a second of CPU for 1,000,000 records, and flat memory.
set -euo pipefail

bin_dir=$(cd "${1:-build/bin}" && pwd)
rows=${2:-1000000}
rounds=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_store HOME COUNT: a store of COUNT records under HOME.
make_store() {
    mkdir -p "$1"
    IPLOC_HOME="$1" "$bin_dir/iploc" count >/dev/null
    /usr/bin/python3 - "$1/数据暂存库.edb" "$2" <<'PY'
import random, sqlite3, sys
path, count = sys.argv[1], int(sys.argv[2])
random.seed(16)
countries = ["中国", "美国", "日本", "德国", "英国", "法国", "韩国", "巴西", "印度", "俄罗斯"]
countries += ["国家%d" % i for i in range(len(countries), 200)]
weights = [1.0 / (i + 1) for i in range(len(countries))]
provinces = ["广东", "北京", "上海", "浙江", "江苏", "四川", "湖北", "山东"] + ["省%d" % i for i in range(26)]
carriers = ["电信", "联通", "移动", "Level3", "Google", "Amazon", "Microsoft", "Cloudflare"]
enc = lambda s: s.encode("gbk")
db = sqlite3.connect(path)
def records():
    for n in range(count):
        country = random.choices(countries, weights)[0] if random.random() > 0.2 else ""
        province = random.choice(provinces) if country == "中国" else ""
        yield (enc("%d.%d.%d.%d" % (1 + n // 16777216, n // 65536 % 256, n // 256 % 256, n % 256)),
               enc(country), enc(province), b"", b"", enc(random.choice(carriers)))
db.executemany("INSERT INTO records(ip, country, province, city, area, isp) VALUES (?,?,?,?,?,?)", records())
db.commit()
db.close()
PY
}

# measure OUTPUT COMMAND...: prints "user+system seconds, peak MiB" of the command.
measure() {
    local out=$1
    shift
    /usr/bin/time -f "%U %S %M" -o "$work/time" "$@" >"$out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    awk '{ printf "%.3f %.1f\n", $1 + $2, $3 / 1024 }' "$work/time"
}

echo "making a store of $rows records and one of $((rows / 10)) ..." >&2
make_store "$work/big" "$rows"
make_store "$work/small" "$((rows / 10))"
store=$work/big/数据暂存库.edb
query='SELECT country, count(*) FROM records GROUP BY 1 ORDER BY 2 DESC, 1;'

: >"$work/ours" && : >"$work/sqlite" && : >"$work/small-ours"
for round in $(seq "$rounds"); do
    measure "$work/summary.txt" env IPLOC_HOME="$work/big" "$bin_dir/iploc" summary --format tsv >>"$work/ours"
    measure "$work/sqlite.txt" sqlite3 -readonly "$store" "$query" >>"$work/sqlite"
    measure /dev/null env IPLOC_HOME="$work/small" "$bin_dir/iploc" summary --format tsv >>"$work/small-ours"
    echo "round $round: iploc summary $(tail -1 "$work/ours") | sqlite3 $(tail -1 "$work/sqlite")" >&2
done
# Same groups and counts from both (sqlite3 prints the bytes as they are stored, so the count
# column is the one to compare).
[[ $(tail -n +2 "$work/summary.txt" | cut -f2 | paste -sd' ') == $(cut -d'|' -f2 "$work/sqlite.txt" | paste -sd' ') ]] ||
    { echo "iploc summary and sqlite3 counted differently" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ours_cpu=$(cut -d' ' -f1 "$work/ours" | median)
ours_mem=$(cut -d' ' -f2 "$work/ours" | median)
sqlite_cpu=$(cut -d' ' -f1 "$work/sqlite" | median)
sqlite_mem=$(cut -d' ' -f2 "$work/sqlite" | median)
small_mem=$(cut -d' ' -f2 "$work/small-ours" | median)
echo "records: $rows, groups: $(($(wc -l <"$work/summary.txt") - 1))"
echo "CPU: iploc summary $ours_cpu s, sqlite3 $sqlite_cpu s, ratio $(awk -v a="$ours_cpu" -v b="$sqlite_cpu" 'BEGIN { printf "%.2f", a / b }')"
echo "peak memory: iploc summary $ours_mem MiB, sqlite3 $sqlite_mem MiB; iploc summary on $((rows / 10)) records $small_mem MiB"
