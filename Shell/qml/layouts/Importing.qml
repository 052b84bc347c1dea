import QtQuick
import ".."

// The import card over the dimmed grid: its blurred band, the title, the count of photos done and
// Cancel.
ScreenLayout {
    id: screen

    Rectangle {
        anchors.fill: parent
        color: "#99000000"
    }
    KView {
        id: card
        outlet: "importView"
        width: parent.width - 80
        height: 200
        anchors.centerIn: parent
        KBlur {
            outlet: "importView/blurView"
            anchors.fill: parent
        }
        Column {
            anchors.centerIn: parent
            width: parent.width - 40
            spacing: 14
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
                defaultPixelSize: 34
                defaultWeight: Font.Bold
            }
            KButton {
                outlet: "cancelButton"
                width: 120
                height: 40
                anchors.horizontalCenter: parent.horizontalCenter
                defaultTitleColor: "#C9A2FF"
                defaultWeight: Font.Normal
            }
        }
    }
}
