import QtQuick
import LumoShell

// One slot of the selfie grid: a picked photo with its remove button, or the "add" picture with
// its attention mark; the whole empty slot is the add button.
KCell {
    id: slot

    KImage {
        outlet: "userImage"
        anchors.fill: parent
        radius: 14
    }
    KImage {
        outlet: "attentionIcon"
        width: 20
        height: 20
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
        defaultFillMode: Image.PreserveAspectFit
    }
    KButton {
        outlet: "addButton"
        anchors.fill: parent
    }
    KButton {
        outlet: "removeButton"
        width: 28
        height: 28
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 6
        Rectangle {
            anchors.fill: parent
            z: -1
            radius: width / 2
            color: Theme.heavyScrim
        }
    }
}
