import QtQuick

// A continuous turn of its target about the centre, half a turn every `period` seconds, running only
// while the target is shown.
RotationAnimation {
    id: spin
    property real period: 0
    property: "rotation"
    from: 0
    to: 360
    duration: Math.max(1, period * 2000)
    loops: Animation.Infinite
    running: period > 0 && !!target && (target as Item).visible
    onRunningChanged: if (!running && target) (target as Item).rotation = 0
}
