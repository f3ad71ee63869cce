# Sourced by the benchmark scripts: a scratch directory and an iploc-service on a free port of
# 127.0.0.1 over the sample ranges, both gone when the script exits.
#
#   source bench/local_service.sh
#   start_local_service BIN_DIR [extra iploc-service options...]
#   ... "$work" is the scratch directory, "$service_host" is 127.0.0.1:PORT ...
#
# A script with more to stop adds its own commands to `at_exit` (a function it may redefine).

work=$(mktemp -d)
service_pid=
at_exit() { :; }
stop_local_service() {
    at_exit
    if [[ -n $service_pid ]]; then kill "$service_pid" 2>/dev/null && wait "$service_pid" || true; fi
    rm -rf "$work"
}
trap stop_local_service EXIT

start_local_service() { # BIN_DIR [options...]
    local bin_dir=$1
    shift
    local ranges
    ranges="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../location_service/data/ranges-sample.csv"
    "$bin_dir/iploc-service" --port 0 --port-file "$work/port" --data-dir "$work/data" --ranges "$ranges" \
        "$@" 2>"$work/service.log" &
    service_pid=$!
    for _ in $(seq 200); do [[ -s $work/port ]] && break; sleep 0.05; done
    [[ -s $work/port ]] || { cat "$work/service.log" >&2; exit 1; }
    service_host="127.0.0.1:$(cat "$work/port")"
}
