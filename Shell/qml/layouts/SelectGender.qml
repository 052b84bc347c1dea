import QtQuick
import LumoShell

// Female or male: back, the title, the description, and a card for each with its picture and its
// marker; a tap on a card chooses.
ScreenLayout {
    id: screen

    KButton {
        id: back
        outlet: "backButton"
        width: 44
        height: 44
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.top: parent.top
        anchors.topMargin: 50
    }
    KLabel {
        id: title
        outlet: "titleLabel"
        anchors.top: back.bottom
        anchors.topMargin: 24
        anchors.horizontalCenter: parent.horizontalCenter
        defaultPixelSize: 28
        defaultWeight: Font.Bold
    }
    KLabel {
        id: desc
        outlet: "descLabel"
        anchors.top: title.bottom
        anchors.topMargin: 12
        width: parent.width - 40
        anchors.horizontalCenter: parent.horizontalCenter
        defaultAlignment: Text.AlignHCenter
        defaultColor: Theme.secondaryText
        defaultPixelSize: 14
        wrapMode: Text.Wrap
    }
    Row {
        anchors.top: desc.bottom
        anchors.topMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 14
        KView {
            outlet: "femaleView"
            width: (screen.width - 54) / 2
            height: width * 1.3
            KImage {
                outlet: "femaleImage"
                anchors.fill: parent
                anchors.margins: 10
                defaultFillMode: Image.PreserveAspectFit
            }
            KImage {
                outlet: "femaleSelectedImage"
                width: 28
                height: 28
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 10
                defaultFillMode: Image.PreserveAspectFit
            }
        }
        KView {
            outlet: "maleView"
            width: (screen.width - 54) / 2
            height: width * 1.3
            KImage {
                outlet: "maleImage"
                anchors.fill: parent
                anchors.margins: 10
                defaultFillMode: Image.PreserveAspectFit
            }
            KImage {
                outlet: "maleSelectedImage"
                width: 28
                height: 28
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 10
                defaultFillMode: Image.PreserveAspectFit
            }
        }
    }
}
