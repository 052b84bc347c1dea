#!/usr/bin/env python3
"""Save and load of the creation history, side by side: our codec (history_bench) and Python's
plistlib on the same data (the history the C++ program wrote, loaded and dumped again).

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
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        action()
        best = min(best, time.perf_counter() - start)
    return best * 1000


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
        [program, "--benchmark_filter=saveAndLoad", "--benchmark_format=json", "--benchmark_min_time=0.5"],
        check=True, capture_output=True, text=True).stdout)
    ours = {int(b["name"].split("/")[1]): b["real_time"] for b in report["benchmarks"]}
    print(f"{'records':>8} {'ours ms':>10} {'plistlib ms':>12} {'speed-up':>9}")
    for count in (10000, 30000):
        with tempfile.NamedTemporaryFile(suffix=".plist") as sample:
            subprocess.run([program, f"--write-sample={count}:{sample.name}"], check=True)
            theirs = plistlib_ms(open(sample.name, "rb").read())
        print(f"{count:>8} {ours[count]:>10.2f} {theirs:>12.2f} {theirs / ours[count]:>8.1f}x")
    print(f"30k/10k ratio (ours): {ours[30000] / ours[10000]:.2f}")


if __name__ == "__main__":
    main()
