import QtQuick
import LumoShell

// One style of the strip: its picture, the cover that marks the choice, its name on the picture.
KCell {
    KImage { outlet: "styleImage"; anchors.fill: parent; anchors.margins: 4; defaultFillMode: Image.PreserveAspectCrop }
    KView { outlet: "coverView"; anchors.fill: parent; anchors.margins: 4 }
    KLabel {
        outlet: "styleName"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        horizontalAlignment: Text.AlignHCenter
        defaultPixelSize: 12
        defaultWeight: Font.DemiBold
        style: Text.Outline
        styleColor: Theme.scrim
    }
}
