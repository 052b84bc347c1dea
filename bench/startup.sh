#!/usr/bin/env bash
# Cold start of lumo to its first frame, side by side in one run with a bare Qt Quick window (the
# same tab bar, loaded by Qt's own qml runtime) as the yardstick, and optionally with a second
# build of lumo (e.g. the one before a change). Runs are interleaved, so a machine that gets busier
# during the run weighs on all of them alike.
#
# Usage: bench/startup.sh [build dir] [runs] [other build dir]
#
# Figures, medians over the runs:
#  - "process start to first frame": from starting the program until it reports its first frame
#    (lumo prints "first frame after ..."; the yardstick logs on its first frameSwapped). This is
#    what the user waits for: loading the program and its libraries, then main() to the frame.
#  - "main() to first frame": lumo's own figure, without the loading.
#  - "a later start": process start to first frame on a data folder an earlier start made, as
#    every start after the first one is (the figures above are first starts, on a new folder).
set -euo pipefail
build="${1:-build}"
runs="${2:-10}"
other="${3:-}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
lumo="$build/Shell/lumo"
[ -x "$lumo" ] || { echo "build lumo first (./run.sh or cmake --build $build)"; exit 1; }
[ -z "$other" ] || [ -x "$other/Shell/lumo" ] || { echo "no lumo in $other"; exit 1; }

qml=$(command -v qml6 || ls /usr/lib/qt6/bin/qml 2>/dev/null || true)
[ -n "$qml" ] || { echo "Qt's qml runtime not installed (apt-get install qml-qt6): no yardstick"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat > "$work/Bare.qml" <<'QML'
import QtQuick
import QtQuick.Window
Window {
    width: 390; height: 844; visible: true; color: "black"
    Row { anchors.bottom: parent.bottom; height: 83; width: parent.width
        Repeater { model: ["AI Art", "AI Video", "My Arts", "Realistic AI"]
            Text { required property string modelData
                   width: 97; text: modelData; color: "white"; horizontalAlignment: Text.AlignHCenter } } }
    onFrameSwapped: { console.log("first frame"); Qt.quit() }
}
QML

python3 - "$runs" "$qml" "$work" "$lumo" "${other:+$other/Shell/lumo}" <<'PY'
import os, re, shutil, statistics, subprocess, sys, tempfile, time

runs, qml, work, lumo, other = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]

def first_frame(command):
    """Milliseconds from starting `command` to its first-frame line, and the line."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seen, text = None, ""
    for raw in process.stdout:
        line = raw.decode(errors="replace")
        if seen is None and "first frame" in line:
            seen, text = (time.monotonic() - start) * 1000, line
    process.wait()
    if seen is None:
        sys.exit(f"{command[0]} showed no first frame")
    return seen, text

def lumo_run(program, data=None):
    """A start on a new data folder (a first start), or on `data` when given (a later start)."""
    folder = data or tempfile.mkdtemp(dir=work)
    try:
        wall, line = first_frame([program, "--data", folder, "--quit-after-first-frame"])
    finally:
        if not data:
            shutil.rmtree(folder, ignore_errors=True)
    inside = float(re.search(r"after (\d+) ms", line).group(1))
    return wall, inside

contenders = [("lumo", lumo)] + ([("lumo (other build)", other)] if other else [])
walls = {name: [] for name, _ in contenders}
insides = {name: [] for name, _ in contenders}
# Later starts: a data folder each program has started on once (preferences, caches, server data made).
kept = {name: tempfile.mkdtemp(dir=work) for name, _ in contenders}
for name, program in contenders:
    lumo_run(program, kept[name])
later_walls = {name: [] for name, _ in contenders}
bare = []
for _ in range(runs):
    for name, program in contenders:
        wall, inside = lumo_run(program)
        walls[name].append(wall)
        insides[name].append(inside)
        later_walls[name].append(lumo_run(program, kept[name])[0])
    bare.append(first_frame([qml, os.path.join(work, "Bare.qml")])[0])

yardstick = statistics.median(bare)
# The load the figures were taken under (a busy machine slows every start, and not evenly).
print("load average (1, 5, 15 min) at the end of the run: " + " ".join(open("/proc/loadavg").read().split()[:3]))
print(f"bare Qt (qml runtime, same tab bar): process start to first frame {yardstick:.0f} ms (median of {runs})")
for name, program in contenders:
    wall = statistics.median(walls[name])
    print(f"{name} [{program}]: process start to first frame {wall:.0f} ms = {wall / yardstick:.2f}x bare Qt; "
          f"main() to first frame {statistics.median(insides[name]):.0f} ms")
    later = statistics.median(later_walls[name])
    print(f"{name}, a later start (its data folder made by an earlier one): {later:.0f} ms = "
          f"{later / yardstick:.2f}x bare Qt")
PY
