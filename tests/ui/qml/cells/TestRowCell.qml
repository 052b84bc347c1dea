import QtQuick
import LumoShell

KCell {
    KLabel { outlet: "label"; anchors.fill: parent; anchors.leftMargin: 16 }
}
