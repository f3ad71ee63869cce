#!/usr/bin/env bash
# iploc-service against nginx serving the same JSON answer with the same certificate, under
# 1, 16 and 64 concurrent keep-alive clients (wrk over HTTPS on 127.0.0.1). The two servers
# run side by side with the same number of threads / worker processes (one per core) and are
# measured in alternating runs, so both see the same load on a shared machine. For each level
# it prints the median over the rounds of: answered requests/s, the 99th percentile latency,
# the server's CPU time per request (user + system from /proc/<pid>/stat, nginx's workers
# summed) and wrk's errors (failed connects, reads, writes, time-outs and non-2xx answers: a
# client that is never answered shows up as time-outs); then the ratios ours / nginx.
#
#   bash bench/location_service/versus_nginx.sh [BIN_DIR] [SECONDS] [ROUNDS]
#                                                (defaults: build/bin, 5, 3)
#
# wrk and nginx come from Debian; when missing they are installed here (apt-get, as root),
# with the package's own nginx kept from starting. Goals: ours ≥ 0.8× nginx's rate at every
# level, no errors, CPU per request ≤ 1.5× nginx's.
set -euo pipefail

bin_dir=$(cd "${1:-build/bin}" && pwd)
seconds=${2:-5}
rounds=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
levels=(1 16 64)
workers=$(nproc)

install_tools() {
    local missing=()
    command -v wrk >/dev/null || missing+=(wrk)
    command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || missing+=(nginx-light)
    ((${#missing[@]} == 0)) && return
    local sudo=
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    # A policy that forbids starting services keeps the package's nginx on port 80 down.
    local policy=/usr/sbin/policy-rc.d made_policy=0
    if [[ ! -e $policy ]]; then
        printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
        $sudo chmod 755 "$policy"
        made_policy=1
    fi
    echo "versus_nginx: installing ${missing[*]}" >&2
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2 ||
        { $sudo apt-get update -qq && $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
            --no-install-recommends "${missing[@]}" >&2; }
    ((made_policy)) && $sudo rm -f "$policy"
}
install_tools
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

source "$here/../local_service.sh"
nginx_pid=
at_exit() {
    if [[ -n $nginx_pid ]]; then kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" || true; fi
}
start_local_service "$bin_dir" --threads "$workers" --idle-exit 0
ours_url="https://$service_host/json?ip=1.12.0.1"
curl --insecure --silent --fail "$ours_url" >"$work/body.json"

nginx_port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes $workers;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    keepalive_requests 100000;
    keepalive_timeout 5s;
    tcp_nodelay on;
    server {
        listen 127.0.0.1:$nginx_port ssl;
        ssl_certificate $work/data/cert.pem;
        ssl_certificate_key $work/data/key.pem;
        ssl_protocols TLSv1.2 TLSv1.3;
        location = /json {
            default_type "application/json; charset=utf-8";
            return 200 '$(cat "$work/body.json")';
        }
    }
}
EOF
"$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_pid=$!
nginx_url="https://127.0.0.1:$nginx_port/json?ip=1.12.0.1"
for _ in $(seq 200); do curl --insecure --silent --fail "$nginx_url" >"$work/nginx-body.json" 2>/dev/null && break; sleep 0.05; done
cmp -s "$work/body.json" "$work/nginx-body.json" || { echo "nginx does not serve the same answer" >&2; exit 1; }

# CPU ticks (user + system) of a process and its children processes (nginx's workers).
cpu_ticks() {
    local total=0 pid
    for pid in "$1" $(pgrep -P "$1" || true); do
        total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat")))
    done
    echo "$total"
}

# One wrk run: prints "requests rate p99 cpu_ticks errors".
measure() { # name pid url clients
    local name=$1 pid=$2 url=$3 clients=$4 before after threads=2
    ((clients == 1)) && threads=1
    before=$(cpu_ticks "$pid")
    wrk --latency --timeout 2s -t "$threads" -c "$clients" -d "${seconds}s" "$url" >"$work/wrk.out"
    after=$(cpu_ticks "$pid")
    /usr/bin/python3 - "$work/wrk.out" "$((after - before))" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
requests = int(re.search(r"(\d+) requests in", text).group(1))
rate = float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
value, unit = re.search(r"99%\s+([\d.]+)(us|ms|s)", text).groups()
p99_ms = float(value) * {"us": 1e-3, "ms": 1.0, "s": 1e3}[unit]
errors = sum(int(n) for n in re.findall(r"(?:connect|read|write|timeout) (\d+)", text))
m = re.search(r"Non-2xx or 3xx responses: (\d+)", text)
errors += int(m.group(1)) if m else 0
print(requests, rate, p99_ms, sys.argv[2], errors)
PY
}

# Warm-up: both servers, every connection level, not measured.
for url in "$ours_url" "$nginx_url"; do wrk -t 2 -c 64 -d 1s "$url" >/dev/null; done

clock_ticks=$(getconf CLK_TCK)
: >"$work/runs"
for round in $(seq "$rounds"); do
    for clients in "${levels[@]}"; do
        # Alternate which server goes first.
        if ((round % 2)); then order="ours nginx"; else order="nginx ours"; fi
        for name in $order; do
            if [[ $name == ours ]]; then pid=$service_pid url=$ours_url; else pid=$nginx_pid url=$nginx_url; fi
            echo "$name $clients $(measure "$name" "$pid" "$url" "$clients")" >>"$work/runs"
        done
    done
done

/usr/bin/python3 - "$work/runs" "$clock_ticks" "$seconds" "$rounds" <<'PY'
import statistics, sys
runs, ticks_per_s, seconds, rounds = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
data = {}
for line in open(runs):
    name, clients, requests, rate, p99, ticks, errors = line.split()
    cpu_us = int(ticks) / ticks_per_s / int(requests) * 1e6
    data.setdefault((name, int(clients)), []).append((float(rate), float(p99), cpu_us, int(errors)))
def median(name, clients, i):
    return statistics.median(r[i] for r in data[(name, clients)])
print("%s s per run, %s rounds, median of the rounds; errors summed" % (seconds, rounds))
for clients in sorted({c for _, c in data}):
    row = {}
    for name in ("ours", "nginx"):
        rate, p99, cpu = (median(name, clients, i) for i in range(3))
        errors = sum(r[3] for r in data[(name, clients)])
        row[name] = (rate, p99, cpu)
        print("%2d clients %-5s %9.0f requests/s  p99 %7.2f ms  CPU %6.1f us/request  errors %d"
              % (clients, name, rate, p99, cpu, errors))
    print("%2d clients ratio rate %.2f  p99 %.2f  CPU per request %.2f"
          % (clients, row["ours"][0] / row["nginx"][0], row["ours"][1] / row["nginx"][1],
             row["ours"][2] / row["nginx"][2]))
PY
