#!/usr/bin/python3
"""Start-up cost of the command line: `iploc lookup ADDRESS` end to end against a one-shot curl
of the same URL (https://HOST/json?ip=ADDRESS, certificate not checked, as iploc does), both
against the same running iploc-service, alternating, after warm-ups; and `iploc --version`
(the program's start alone) against /bin/true. Prints the medians and the ratios.

    /usr/bin/python3 bench/cli/startup.py [BIN_DIR] [ROUNDS]    (defaults: build/bin, 200)
"""
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ADDRESS = "36.1.0.1"


def run_time(args, env):
    begin = time.perf_counter()
    done = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = (time.perf_counter() - begin) * 1000
    if done.returncode != 0 or (args[0] != "/bin/true" and not done.stdout.strip()):
        sys.exit("%s failed (%d): %s" % (args[0], done.returncode, done.stderr.decode()))
    return elapsed


def start_service(service, work, ranges):
    port_file = os.path.join(work, "port")
    process = subprocess.Popen([service, "--port", "0", "--port-file", port_file, "--data-dir",
                                os.path.join(work, "data"), "--ranges", ranges],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 10
    while not (os.path.exists(port_file) and open(port_file).read().strip()):
        if process.poll() is not None or time.time() > deadline:
            sys.exit("iploc-service did not start")
        time.sleep(0.01)
    return process, "127.0.0.1:" + open(port_file).read().strip()


def measure(pairs, rounds, env):
    """Alternates the commands of `pairs` (name -> argv) `rounds` times; medians in ms."""
    times = {name: [] for name in pairs}
    for _ in range(5):  # warm-up: page cache, the service's first connections
        for args in pairs.values():
            run_time(args, env)
    for _ in range(rounds):
        for name, args in pairs.items():
            times[name].append(run_time(args, env))
    return {name: statistics.median(values) for name, values in times.items()}


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    bin_dir = sys.argv[1] if len(sys.argv) > 1 else "build/bin"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    iploc = os.path.join(bin_dir, "iploc")
    ranges = os.path.join(root, "tests", "data", "app", "ranges.csv")
    with tempfile.TemporaryDirectory() as work:
        service, host = start_service(os.path.join(bin_dir, "iploc-service"), work, ranges)
        try:
            env = dict(os.environ, IPLOC_SERVICE_HOST=host, IPLOC_HOME=work, LC_ALL="C.UTF-8")
            lookup = measure({"iploc": [iploc, "lookup", ADDRESS],
                              "curl": ["curl", "-sSk", "--fail", "https://%s/json?ip=%s" % (host, ADDRESS)]},
                             rounds, env)
            start = measure({"iploc": [iploc, "--version"], "true": ["/bin/true", "x"]}, rounds, env)
        finally:
            service.send_signal(signal.SIGTERM)
            service.wait(timeout=10)
    print("iploc lookup: %.2f ms (median of %d)" % (lookup["iploc"], rounds))
    print("one-shot curl: %.2f ms (median of %d)" % (lookup["curl"], rounds))
    print("lookup ratio: %.2f" % (lookup["iploc"] / lookup["curl"]))
    print("iploc --version: %.2f ms (median of %d)" % (start["iploc"], rounds))
    print("/bin/true: %.2f ms (median of %d)" % (start["true"], rounds))
    print("start ratio: %.2f" % (start["iploc"] / start["true"]))


main()
