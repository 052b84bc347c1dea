pragma ComponentBehavior: Bound

import QtQuick
import LumoShell

// The activity indicator's look: a ring of dots turning (only while running and shown).
Item {
    id: spinner
    property bool running: true
    property color tint: Theme.foreground
    implicitWidth: 24
    implicitHeight: 24
    readonly property real ring: Math.min(width, height) / 2

    Repeater {
        model: 8
        Rectangle {
            required property int index
            width: spinner.ring * 0.34
            height: width
            radius: width / 2
            color: spinner.tint
            opacity: 0.25 + index / 10
            x: spinner.width / 2 - width / 2 + Math.cos(index * Math.PI / 4) * spinner.ring * 0.72
            y: spinner.height / 2 - height / 2 + Math.sin(index * Math.PI / 4) * spinner.ring * 0.72
        }
    }
    RotationAnimation on rotation {
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
        running: spinner.running && spinner.visible
    }
}
