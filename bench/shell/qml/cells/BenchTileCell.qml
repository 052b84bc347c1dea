import QtQuick
import LumoShell

KCell {
    KImage { outlet: "image"; anchors.fill: parent; radius: 12 }
    KLabel { outlet: "label"; anchors.bottom: parent.bottom; anchors.horizontalCenter: parent.horizontalCenter; defaultPixelSize: 12 }
}
