import QtQuick
import LumoShell

// The import sheet: a blurred card with the title, the count of photos done and Cancel.
ScreenLayout {
    id: screen

    KView {
        id: card
        outlet: "importView"
        anchors.fill: parent
        anchors.margins: 16
        KBlur {
            outlet: "importView/blurView"
            anchors.fill: parent
        }
        Column {
            anchors.centerIn: parent
            width: parent.width - 40
            spacing: 16
            KLabel {
                outlet: "titleLabel"
                width: parent.width
                defaultAlignment: Text.AlignHCenter
                defaultPixelSize: 20
                defaultWeight: Font.Bold
            }
            KLabel {
                outlet: "descLabel"
                width: parent.width
                defaultAlignment: Text.AlignHCenter
                defaultPixelSize: 40
                defaultWeight: Font.Bold
            }
            KButton {
                outlet: "cancelButton"
                width: 140
                height: 44
                anchors.horizontalCenter: parent.horizontalCenter
                defaultTitleColor: Theme.accentText
                defaultWeight: Font.Normal
            }
        }
    }
}
