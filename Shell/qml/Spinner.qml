import QtQuick

// The activity indicator: a ring of dots turning.
Item {
    id: spinner
    property bool running: true
    property color tint: "white"
    width: 24; height: 24
    Repeater {
        model: 8
        Rectangle {
            width: 4; height: 4; radius: 2
            color: spinner.tint
            opacity: 0.25 + index / 10
            x: spinner.width / 2 - 2 + Math.cos(index * Math.PI / 4) * 9
            y: spinner.height / 2 - 2 + Math.sin(index * Math.PI / 4) * 9
        }
    }
    RotationAnimation on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: spinner.running }
}
