#!/usr/bin/python3
"""Start-up time of iploc-service: from exec until it listens (its --port-file appears), with
the installed databases (the default: ip2region.db and the country .mmdb) against the same
service with no database at all (only an empty --ranges overlay), alternating the two, after
one warm-up start that makes the certificate. Prints both medians and their ratio.

    /usr/bin/python3 bench/geodata/startup_time.py [BIN_DIR] [ROUNDS]    (defaults: build/bin, 20)
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def start_time(service, work, extra):
    port_file = os.path.join(work, "port")
    if os.path.exists(port_file):
        os.remove(port_file)
    args = [service, "--port", "0", "--port-file", port_file, "--data-dir", os.path.join(work, "data")] + extra
    begin = time.perf_counter()
    process = subprocess.Popen(args, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    while not os.path.exists(port_file):
        if process.poll() is not None:
            sys.exit("iploc-service ended at start: " + process.stderr.read().decode())
        time.sleep(0.0002)
    elapsed = time.perf_counter() - begin
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=10)
    return elapsed * 1000


def main():
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/bin"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    service = os.path.join(bin_dir, "iploc-service")
    with tempfile.TemporaryDirectory() as work:
        empty = os.path.join(work, "empty.csv")
        open(empty, "w").close()
        start_time(service, work, [])  # makes the certificate
        with_data, without = [], []
        for _ in range(rounds):
            with_data.append(start_time(service, work, []))
            without.append(start_time(service, work, ["--ranges", empty]))
    ours, base = statistics.median(with_data), statistics.median(without)
    print("start-up with the default data: %.1f ms (median of %d)" % (ours, rounds))
    print("start-up with no database: %.1f ms (median of %d)" % (base, rounds))
    print("ratio: %.2f" % (ours / base))


main()
