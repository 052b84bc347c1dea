import QtQuick
import LumoShell

// Settings: the back button and the title across the top, then one row per item
// (cells/SettingsTableViewCell.qml).
ScreenLayout {
    id: screen

    Item {
        id: bar
        width: parent.width
        height: 56
        anchors.top: parent.top
        anchors.topMargin: 44
        KButton {
            outlet: "backButton"
            width: 44
            height: 44
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
        }
        KLabel {
            outlet: "titleLabel"
            anchors.centerIn: parent
            defaultPixelSize: 20
            defaultWeight: Font.Bold
        }
    }

    KList {
        outlet: "settingsTableView"
        anchors.top: bar.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
