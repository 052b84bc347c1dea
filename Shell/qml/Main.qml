import QtQuick
import QtQuick.Window

// The phone-sized window: every layer the app shows, bottom first.
Window {
    id: root
    width: windowWidth
    height: windowHeight
    visible: true
    color: "black"
    title: "Lumo"

    // Until the app has its first screen: the launch picture.
    LaunchPicture {
        anchors.fill: parent
        visible: bridge.layers.length === 0
    }

    Repeater {
        model: bridge.layers
        delegate: Layer {
            page: modelData
            width: root.width
            height: root.height
        }
    }
}
