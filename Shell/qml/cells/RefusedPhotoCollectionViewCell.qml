import QtQuick
import LumoShell

// A photo the check did not use: the photo, dimmed, and the reason beneath it.
KCell {
    KImage {
        id: photo
        outlet: "photoImage"
        width: parent.width
        height: parent.width
        anchors.top: parent.top
        opacity: 0.6
    }
    KLabel {
        outlet: "reasonLabel"
        width: parent.width
        anchors.top: photo.bottom
        anchors.topMargin: 4
        defaultAlignment: Text.AlignHCenter
        defaultColor: Theme.warningText
        defaultPixelSize: 12
    }
}
