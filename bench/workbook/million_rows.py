#!/usr/bin/python3
"""Peak memory and time of the workbook work of a batch and an export on 1,048,576 rows, each against
the way it was done before, measured in the same run.

Usage: /usr/bin/python3 bench/workbook/million_rows.py BUILD_DIR [ROWS] [REPEATS] [--before OTHER_BUILD]
  BUILD_DIR  a build with the benchmarks (e.g. build), holding bin/workbook_bench_tool
  ROWS       rows of the test workbook (default 1048576, the most a sheet holds)
  REPEATS    runs of each (default 3)
  --before   take the former ways from the workbook_bench_tool of another build (say, of the code
             before a change) rather than from BUILD_DIR's

Prints, for a workbook whose first sheet holds ROWS addresses in column A:
  (a) reading column A: a WorkbookSession in ColumnA scope (the batch's view) against the full read
      through WorkbookAutomation, which holds every cell of the sheet;
  (b) exporting ROWS records of 6 cells into it and saving a copy: WorkbookSession::SaveAsWithRows
      against WorkbookAutomation writing cell by cell and then saving.
The runs of each pair alternate; a time is the best of its runs (seconds of work, opening included,
process start not), a peak resident memory the highest (the whole tool process, MiB).
"""
import os
import re
import subprocess
import sys
import tempfile


def tool(build, *args):
    return [os.path.join(build, 'bin', 'workbook_bench_tool')] + [str(a) for a in args]


def run(command):
    """Runs `command` under /usr/bin/time -v; returns (seconds it printed, peak RSS in MiB)."""
    result = subprocess.run(['/usr/bin/time', '-v'] + command, capture_output=True, text=True, check=True)
    seconds = float(result.stdout.split()[0])
    peak_kib = int(re.search(r'Maximum resident set size \(kbytes\): (\d+)', result.stderr).group(1))
    return seconds, peak_kib / 1024


def alternate(ours, before, repeats):
    """Runs both commands in turn; (best time, highest peak) of each."""
    our_runs, before_runs = [], []
    for _ in range(repeats):
        our_runs.append(run(ours))
        before_runs.append(run(before))
    best = lambda runs: (min(r[0] for r in runs), max(r[1] for r in runs))
    return best(our_runs), best(before_runs)


def report(label, ours, before, our_name, before_name):
    print('%s: %s %.2f s, %.1f MiB; %s %.2f s, %.1f MiB -> %.2fx the time, %.2fx the memory'
          % (label, our_name, ours[0], ours[1], before_name, before[0], before[1],
             ours[0] / before[0], ours[1] / before[1]))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    args = sys.argv[1:]
    before = build = args[0]
    if '--before' in args:
        at = args.index('--before')
        before = args[at + 1]
        del args[at:at + 2]
    rows = int(args[1]) if len(args) > 1 else 1048576
    repeats = int(args[2]) if len(args) > 2 else 3
    with tempfile.TemporaryDirectory(dir=os.path.join(build)) as work:
        source = os.path.join(work, 'addresses.xlsx')
        subprocess.run(tool(build, 'make', source, rows), check=True)
        read = alternate(tool(build, 'read-column', source, rows), tool(before, 'read', source, rows), repeats)
        out = os.path.join(work, 'out.xlsx')
        export = alternate(tool(build, 'export', source, out, rows), tool(before, 'write', source, out, rows),
                           repeats)
    print('rows: %d%s' % (rows, '' if before == build else '; former ways from ' + before))
    report('(a) read column A', *read, 'ColumnA session', 'every cell held')
    report('(b) export %d x 6 cells' % rows, *export, 'SaveAsWithRows', 'write then save')
    return 0


if __name__ == '__main__':
    sys.exit(main())
