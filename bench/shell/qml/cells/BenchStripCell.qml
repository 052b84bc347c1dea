import QtQuick
import LumoShell

KCell {
    KLabel { id: title; outlet: "label"; x: 16; width: parent.width - 32; height: 30 }
    KList { outlet: "strip"; anchors.top: title.bottom; anchors.bottom: parent.bottom; width: parent.width }
}
