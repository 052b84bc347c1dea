pragma ComponentBehavior: Bound

import QtQuick
import LumoShell

// An alert: title, message and its buttons, side by side when there are two, else stacked.
// Buttons are named "alert/<title>" for journeys.
Rectangle {
    id: box
    property KitScreen screen
    readonly property var alert: screen ? screen.alert : ({})
    readonly property var actions: alert && alert.actions ? alert.actions : []
    readonly property bool sideBySide: actions.length === 2
    width: 270
    height: column.height
    radius: 14
    color: Theme.sheetBackground

    Column {
        id: column
        width: parent.width
        Item { width: 1; height: 19 }
        Text {
            width: parent.width - 32
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: text.length > 0
            text: box.alert.title || ""
            color: Theme.foreground
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        Item { width: 1; height: 4 }
        Text {
            width: parent.width - 32
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: text.length > 0
            text: box.alert.message || ""
            color: Theme.foreground
            font.pixelSize: 13
        }
        Item { width: 1; height: 19 }
        Flow {
            width: parent.width
            Repeater {
                model: box.actions
                delegate: Item {
                    id: action
                    required property var modelData
                    required property int index
                    objectName: "alert/" + modelData.title
                    width: box.sideBySide ? column.width / 2 : column.width
                    height: 44
                    Rectangle { width: parent.width; height: 1; color: Theme.hairline }
                    Rectangle {
                        visible: box.sideBySide && action.index === 1
                        width: 1; height: parent.height
                        color: Theme.hairline
                    }
                    Rectangle { anchors.fill: parent; anchors.topMargin: 1; color: Theme.pressedHighlight; visible: touch.pressed }
                    Text {
                        anchors.centerIn: parent
                        width: parent.width - 16
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: action.modelData.title
                        color: action.modelData.style === "destructive" ? Theme.destructive : Theme.action
                        font.pixelSize: 17
                        font.weight: action.modelData.style === "cancel" ? Font.DemiBold : Font.Normal
                    }
                    MouseArea { id: touch; anchors.fill: parent; onClicked: box.screen.tapAlertAction(action.index) }
                }
            }
        }
    }
}
