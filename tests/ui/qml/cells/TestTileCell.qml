import QtQuick
import LumoShell

KCell {
    KLabel { outlet: "label"; anchors.centerIn: parent }
}
