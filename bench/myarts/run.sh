#!/usr/bin/env bash
# My Arts in the real window with a long-time user's history (1,000 pictures, 100 videos), beside
# the same app with an empty history: time from the tap on the "My Arts" tab to its first rows on
# screen and to the first picture drawn, a scroll through every picture row, then through every
# video row (back up to the top first, should the list keep its offset across the switch), and the
# memory after each.
# Usage: bench/myarts/run.sh [build dir] [pictures] [videos]   (a Release build: build-bench)
set -euo pipefail
build="${1:-build-bench}"
pictures="${2:-1000}"
videos="${3:-100}"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
lumo="$build/Shell/lumo"
server="$build/Server/lumo-server"
[ -x "$lumo" ] && [ -x "$server" ] || { echo "build lumo and lumo-server first (cmake --build $build)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

python3 "$here/seed.py" --data "$work/full" --server "$server" --pictures "$pictures" --videos "$videos" \
    --resources "$root/Resources"
python3 "$here/seed.py" --data "$work/empty" --server "$server" --pictures 0 --videos 0 --resources "$root/Resources"

measure() { # label, data folder, picture rows to scroll through, video rows to scroll through
python3 - "$lumo" "$2" "$work/socket-$1" "$1" "$3" "${4:-0}" <<'PY'
import json, os, socket, subprocess, sys, time
lumo, data, path, label, rows, videos = sys.argv[1:5] + [int(sys.argv[5]), int(sys.argv[6])]
proc = subprocess.Popen([lumo, "--data", data, "--automation", path], stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
for _ in range(600):
    try:
        s = socket.socket(socket.AF_UNIX); s.connect(path); break
    except OSError:
        time.sleep(0.1)
f = s.makefile("rw")
def cmd(**kw):
    f.write(json.dumps(kw) + "\n"); f.flush(); return json.loads(f.readline())
def until(test, timeout=60):
    end = time.time() + timeout
    while time.time() < end:
        if test(): return True
        time.sleep(0.001)
    raise SystemExit(label + ": timed out")
def rss():
    fields = dict(l.split(":", 1) for l in open("/proc/%d/status" % proc.pid))
    return int(fields["VmRSS"].split()[0]) // 1024, int(fields["VmHWM"].split()[0]) // 1024
until(lambda: cmd(cmd="screen").get("screen") == "HeadshotViewController", 120)
time.sleep(2)  # the launch's own work (fetches, the first frames) settles
before = rss()[0]
start = time.perf_counter()
cmd(cmd="tap", item="tabBar/2")
first = "myArtsTableView/0/promptTitle" if rows else "noPromtsView/titleLabel"
until(lambda: cmd(cmd="find", item=first).get("onScreen"))
shown = (time.perf_counter() - start) * 1000
drawn = None
if rows:
    until(lambda: cmd(cmd="property", item="myArtsTableView/0/promptPhoto", name="ready").get("value") is True)
    drawn = (time.perf_counter() - start) * 1000
# A frame of the tab, rendered and grabbed (not timed: writing the PNG would dominate).
shots = os.environ.get("LUMO_SHOTS_DIR", os.path.dirname(path))
cmd(cmd="screenshot", file=os.path.join(shots, "myarts-bench-%s.png" % label.replace(" ", "-")))
scroll = None
if rows:
    start = time.perf_counter()
    last = "myArtsTableView/%d" % (rows - 1)
    while not cmd(cmd="find", item=last).get("onScreen"):
        cmd(cmd="swipe", item="myArtsTableView", dx=0, dy=-600, steps=3, stepMs=8)
    scroll = time.perf_counter() - start
now, peak = rss()
print("%-16s tab tap to its rows in the scene %5.1f ms%s%s; memory %d MB before the tap, %d MB after (peak %d MB)" % (
    label, shown, "" if drawn is None else ", to the first picture decoded at row size %5.1f ms" % drawn,
    "" if scroll is None else ", %d rows scrolled in %.1f s" % (rows, scroll), before, now, peak))
if videos:
    # The videos segment: every row's player made as it comes into view and dropped as it leaves.
    cmd(cmd="tap", item="videoButton")
    until(lambda: cmd(cmd="find", item="videoButton").get("props", {}).get("selected") is True)
    start = time.perf_counter()
    while not cmd(cmd="find", item="myArtsTableView/0/videoView/playerLayer").get("onScreen"):
        cmd(cmd="swipe", item="myArtsTableView", dx=0, dy=600, steps=3, stepMs=8)
    last = "myArtsTableView/%d" % (videos - 1)
    while not cmd(cmd="find", item=last).get("onScreen"):
        cmd(cmd="swipe", item="myArtsTableView", dx=0, dy=-600, steps=3, stepMs=8)
    scroll = time.perf_counter() - start
    now, peak = rss()
    print("%-16s %d video rows scrolled through (up, then down) in %.1f s; memory %d MB after (peak %d MB)" % (
        "", videos, scroll, now, peak))
cmd(cmd="quit"); proc.wait(30)
PY
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
measure "empty history" "$work/empty" 0
measure "$pictures pictures" "$work/full" "$pictures" "$videos"
