import QtQuick
import LumoShell

// The finished pack as a stack of cards: the count and settings at the top, the report button on
// the card area, and Delete and Save beneath.
ScreenLayout {
    id: screen

    KLabel {
        outlet: "countLabel"
        anchors.verticalCenter: settings.verticalCenter
        anchors.horizontalCenter: parent.horizontalCenter
        defaultPixelSize: 22
        defaultWeight: Font.Bold
    }
    KButton {
        id: settings
        outlet: "settingsButton"
        width: 44
        height: 44
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.top: parent.top
        anchors.topMargin: 50
    }
    KView {
        id: container
        outlet: "containerView"
        anchors.top: settings.bottom
        anchors.topMargin: 16
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.bottom: buttons.top
        anchors.bottomMargin: 24
        KCardStack {
            outlet: "containerView/imageCards"
            optional: true
            anchors.fill: parent
            card: Component {
                KCell {
                    KImage {
                        outlet: "image"
                        anchors.fill: parent
                    }
                }
            }
        }
    }
    KButton {
        outlet: "reportButton"
        z: 10
        width: 44
        height: 44
        anchors.top: container.top
        anchors.right: container.right
        anchors.margins: 12
        Rectangle {
            anchors.fill: parent
            z: -1
            radius: width / 2
            color: Theme.scrim
        }
    }
    Row {
        id: buttons
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 56
        KButton {
            outlet: "deleteButton"
            width: 72
            height: 72
            Rectangle {
                anchors.fill: parent
                z: -1
                radius: width / 2
                color: Theme.cardBackground
                border.width: 1
                border.color: Theme.hairline
            }
        }
        KButton {
            outlet: "saveButton"
            width: 72
            height: 72
            Rectangle {
                anchors.fill: parent
                z: -1
                radius: width / 2
                color: Theme.cardBackground
                border.width: 1
                border.color: Theme.hairline
            }
        }
    }
}
