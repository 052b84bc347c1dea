#!/usr/bin/env bash
# Generate to the result on screen in the real window, against the embedded server: from the tap on
# "Generate" in the art tab until the result screen shows the picture, each time. Two runs: the
# server rendering the picture itself (its offline renderer), and beside it the server handing the
# request to an image engine that answers at once (bench/art/instant_engine.py), so that what is
# left is our own work: the request, the server's job, the download, the stored copy, the history
# record and the two screens.
# Usage: bench/art/run.sh [build dir] [generations]   (a Release build: build-bench)
set -euo pipefail
build="${1:-build-bench}"
count="${2:-10}"
here="$(cd "$(dirname "$0")" && pwd)"
lumo="$build/Shell/lumo"
[ -x "$lumo" ] && [ -x "$build/Server/lumo-server" ] || { echo "build lumo and lumo-server first (cmake --build $build)"; exit 1; }
work="$(mktemp -d)"
engine=""
trap '[ -n "$engine" ] && kill "$engine" 2>/dev/null; rm -rf "$work"' EXIT
chmod 700 "$work"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

python3 "$here/instant_engine.py" "$work/engine-port" &
engine=$!
for _ in $(seq 100); do [ -s "$work/engine-port" ] && break; sleep 0.05; done

measure() { # label, server arguments
python3 - "$lumo" "$work/data-$1" "$work/socket-$1" "$1" "$count" "$2" <<'PY'
import atexit, json, os, socket, statistics, subprocess, sys, time
lumo, data, path, label, count, server = sys.argv[1:7]
count = int(count)
os.makedirs(data)
command = [lumo, "--data", data, "--automation", path] + (["--server-arguments", server] if server else [])
proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
atexit.register(lambda: proc.poll() is None and proc.kill())  # also when a wait times out
for _ in range(600):
    try:
        s = socket.socket(socket.AF_UNIX); s.connect(path); break
    except OSError:
        time.sleep(0.1)
f = s.makefile("rw")
def cmd(**kw):
    f.write(json.dumps(kw) + "\n"); f.flush(); return json.loads(f.readline())
def until(what, test, timeout=120):
    end = time.time() + timeout
    while time.time() < end:
        if test(): return True
        time.sleep(0.001)
    raise SystemExit(label + ": timed out waiting for " + what)
def screen():
    return cmd(cmd="screen").get("screen")
until("the first screen", lambda: screen() in ("OnboardingViewController", "HeadshotViewController"))
while screen() == "OnboardingViewController":
    if cmd(cmd="find", item="continueButton").get("enabled"): cmd(cmd="tap", item="continueButton")
    time.sleep(0.3)
cmd(cmd="tap", item="tabBar/0")
card = "photoTableView/1.0/"
until("the art tab", lambda: cmd(cmd="find", item=card + "randomButton").get("onScreen"))
cmd(cmd="tap", item=card + "randomButton")
until("a prompt", lambda: cmd(cmd="find", item=card + "generateButton").get("enabled"))
time.sleep(1)  # the launch's own work settles
times = []
for _ in range(count):
    start = time.perf_counter()
    cmd(cmd="tap", item=card + "generateButton")
    until("the result", lambda: cmd(cmd="property", item="resultImage", name="ready").get("value") is True)
    times.append((time.perf_counter() - start) * 1000)
    time.sleep(0.5)  # the screen's slide ends before its close button is tapped
    cmd(cmd="tap", item="closeButton")
    until("the tab again", lambda: cmd(cmd="find", item=card + "generateButton").get("onScreen") and
                  cmd(cmd="find", item=card + "generateButton").get("enabled"))
    time.sleep(0.6)  # the pop's animation ends
times.sort()
print("%-34s tap on Generate to the picture on the result screen: median %6.1f ms, min %6.1f, max %6.1f (%d runs)" % (
    label, statistics.median(times), times[0], times[-1], len(times)))
cmd(cmd="quit"); proc.wait(30)
PY
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
measure "server's own renderer" ""
measure "engine answering at once" "--renderer sdapi --renderer-url http://127.0.0.1:$(cat "$work/engine-port")"
