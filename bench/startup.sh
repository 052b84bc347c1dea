#!/usr/bin/env bash
# Cold start of lumo to its first frame, side by side with the same QML loaded by Qt's own
# bare runtime (qml6), as the yardstick. Usage: bench/startup.sh [build dir] [runs]
set -euo pipefail
build="${1:-build}"
runs="${2:-10}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
lumo="$build/Shell/lumo"
[ -x "$lumo" ] || { echo "build lumo first (./run.sh or cmake --build $build)"; exit 1; }

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

inside=$(for _ in $(seq "$runs"); do
  "$lumo" --data "$data" --quit-after-first-frame 2>/dev/null | sed -n 's/first frame after \([0-9]*\) ms/\1/p'
done | median)
echo "lumo: first frame ${inside} ms after main() (median of $runs)"

wall() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1 || true; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
for _ in $(seq "$runs"); do wall "$lumo" --data "$data" --quit-after-first-frame; done | median |
  xargs printf 'lumo: process start to exit after first frame %s ms (median, wall clock)\n'

qml=$(command -v qml6 || ls /usr/lib/qt6/bin/qml 2>/dev/null || true)
if [ -n "$qml" ]; then
  yard="$(mktemp -d)"
  cat > "$yard/Bare.qml" <<'QML'
import QtQuick
import QtQuick.Window
Window {
    width: 390; height: 844; visible: true; color: "black"
    Row { anchors.bottom: parent.bottom; height: 83; width: parent.width
        Repeater { model: ["AI Art", "AI Video", "My Arts", "Realistic AI"]
            Text { width: 97; text: modelData; color: "white"; horizontalAlignment: Text.AlignHCenter } } }
    onFrameSwapped: Qt.quit()
}
QML
  for _ in $(seq "$runs"); do wall "$qml" "$yard/Bare.qml"; done | median |
    xargs printf 'bare Qt (qml6, same tab bar): process start to exit after first frame %s ms (median, wall clock)\n'
  rm -rf "$yard"
else
  echo "qml6 runtime not installed (apt-get install qml6-module-qtquick qt6-declarative-dev-tools) — no yardstick"
fi
