import QtQuick
import LumoShell

// One example picture of a guidance strip.
KCell {
    KImage {
        outlet: "typeImage"
        anchors.fill: parent
        radius: 12
    }
}
