import QtQuick
import ".."

// One example picture of a guidance strip.
KCell {
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "#1C1C1E"
        clip: true
        KImage {
            outlet: "typeImage"
            anchors.fill: parent
        }
    }
}
