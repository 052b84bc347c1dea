import QtQuick
import LumoShell

KCell {
    KLabel { id: title; outlet: "label"; width: parent.width; height: 30 }
    KList { outlet: "strip"; anchors.top: title.bottom; anchors.bottom: parent.bottom; width: parent.width }
}
