import QtQuick
import LumoShell

// While the photos are made: the spinning loader, the title, the time left, the reassurance and
// "Notify Me When Ready".
ScreenLayout {
    id: screen

    KImage {
        id: loader
        outlet: "loaderImage"
        width: 150
        height: 150
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 170
        defaultFillMode: Image.PreserveAspectFit
    }
    KLabel {
        id: title
        outlet: "titleLabel"
        anchors.top: loader.bottom
        anchors.topMargin: 40
        width: parent.width - 40
        anchors.horizontalCenter: parent.horizontalCenter
        defaultAlignment: Text.AlignHCenter
        defaultPixelSize: 28
        defaultWeight: Font.Bold
        wrapMode: Text.Wrap
    }
    KLabel {
        id: time
        outlet: "timeLabel"
        anchors.top: title.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        defaultColor: Theme.accentText
        defaultPixelSize: 17
        defaultWeight: Font.DemiBold
    }
    KLabel {
        outlet: "subtitle"
        anchors.top: time.bottom
        anchors.topMargin: 16
        width: parent.width - 40
        anchors.horizontalCenter: parent.horizontalCenter
        defaultAlignment: Text.AlignHCenter
        defaultColor: Theme.secondaryText
        defaultPixelSize: 14
        wrapMode: Text.Wrap
    }
    KButton {
        outlet: "notifyButton"
        width: parent.width - 40
        height: 56
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
    }
}
