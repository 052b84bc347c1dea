pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Window
import LumoShell

// The phone-sized window: every layer the app holds, bottom first.
Window {
    id: root
    visible: true
    color: Theme.background
    title: "Lumo"

    // Until the app has its first screen: the launch picture.
    LaunchPicture {
        anchors.fill: parent
        visible: Bridge.layers.count === 0
    }

    Repeater {
        model: Bridge.layers
        delegate: Layer {
            width: root.width
            height: root.height
        }
    }
}
