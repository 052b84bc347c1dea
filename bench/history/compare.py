#!/usr/bin/env python3
"""Save and load of the creation history, side by side: our codec (history_bench) and Python's
plistlib on the same data (the history the C++ program wrote, loaded and dumped again). Ours runs
on the records in the order the app stores them (newest first) and, as a worst case, shuffled.

usage: compare.py PATH/TO/history_bench
"""
import json
import plistlib
import subprocess
import sys
import tempfile
import time
from datetime import datetime, timezone


def best_of(runs, action):
    """Best wall and CPU milliseconds over the runs (CPU time is the fairer figure on a busy machine)."""
    wall = cpu = float("inf")
    for _ in range(runs):
        start, start_cpu = time.perf_counter(), time.process_time()
        action()
        wall = min(wall, time.perf_counter() - start)
        cpu = min(cpu, time.process_time() - start_cpu)
    return wall * 1000, cpu * 1000


def plistlib_ms(data):
    items = plistlib.loads(data)
    now = datetime.now(timezone.utc).replace(tzinfo=None)

    def save_and_load():
        encoded = plistlib.dumps(items, fmt=plistlib.FMT_BINARY)
        decoded = plistlib.loads(encoded)
        decoded.sort(key=lambda item: item.get("createDate", now), reverse=True)

    return best_of(5, save_and_load)


def main():
    program = sys.argv[1]
    report = json.loads(subprocess.run(
        [program, "--benchmark_filter=saveAndLoad", "--benchmark_format=json", "--benchmark_min_time=1",
         "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout)
    ours = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name") == "median":
            _, order, count = b["run_name"].split("/")
            ours[(order, int(count))] = (b["real_time"], b["cpu_time"])
    print(f"{'records':>8} {'ours wall':>10} {'ours cpu':>9} {'plistlib wall':>14} {'plistlib cpu':>13} {'cpu speed-up':>13}"
          f" {'ours shuffled cpu':>18}")
    for count in (10000, 30000):
        with tempfile.NamedTemporaryFile(suffix=".plist") as sample:
            subprocess.run([program, f"--write-sample={count}:{sample.name}"], check=True)
            wall, cpu = plistlib_ms(open(sample.name, "rb").read())
        stored, shuffled = ours[("asStored", count)], ours[("shuffled", count)]
        print(f"{count:>8} {stored[0]:>10.2f} {stored[1]:>9.2f} {wall:>14.2f} {cpu:>13.2f} "
              f"{cpu / stored[1]:>12.1f}x {shuffled[1]:>18.2f}")
    for order in ("asStored", "shuffled"):
        print(f"30k/10k cpu ratio (ours, {order}): {ours[(order, 30000)][1] / ours[(order, 10000)][1]:.2f}")
    print("(milliseconds; median of 5 for ours, best of 5 for plistlib)")

if __name__ == "__main__":
    main()
