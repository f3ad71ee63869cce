#!/usr/bin/env bash
# A location service of one's own beside the on-demand one: iploc-service from $bin (default
# build/bin) with the installed real data, on a free port of 127.0.0.1, its certificate and log
# in $demo (default: a scratch folder). For a script that wants a service it controls (a
# private port, --idle-exit 0, stopped when the script ends) rather than the shared one on
# 127.0.0.1:8443.
#
#   source scripts/local-service.sh     starts it in the background and stops it when the
#                                       sourcing script exits; $service_port is its port
#   bash scripts/local-service.sh       runs it until Ctrl-C and prints the line that points
#                                       iploc at it (IPLOC_SERVICE_HOST)
bin=${bin:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/bin}
scratch=
[ -n "${demo:-}" ] || { demo=$(mktemp -d) && scratch=$demo; }

service_pid=
stop_service() {
    if [ -n "$service_pid" ]; then
        kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null || true
    fi
    if [ -n "$scratch" ]; then rm -rf "$scratch"; fi
}
trap stop_service EXIT

rm -f "$demo/service.port"
"$bin/iploc-service" --port 0 --port-file "$demo/service.port" --data-dir "$demo/service-data" \
    --idle-exit 0 2>"$demo/service.log" &
service_pid=$!
for _ in $(seq 300); do
    [ -s "$demo/service.port" ] && break
    kill -0 "$service_pid" 2>/dev/null || { cat "$demo/service.log" >&2; exit 1; }
    sleep 0.1
done
[ -s "$demo/service.port" ] || { echo "iploc-service did not start" >&2; exit 1; }
service_port=$(cat "$demo/service.port")

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    cat "$demo/service.log"
    echo "local-service.sh: point iploc at it with: export IPLOC_SERVICE_HOST=127.0.0.1:$service_port"
    echo "local-service.sh: Ctrl-C stops it"
    trap 'exit 0' INT TERM
    wait "$service_pid" || true
fi
