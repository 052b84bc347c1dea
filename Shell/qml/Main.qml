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

    Repeater {
        model: bridge.layers
        delegate: Layer {
            page: modelData
            width: root.width
            height: root.height
        }
    }
}
