pragma ComponentBehavior: Bound

import QtQuick
import LumoShell

// An action sheet: title and message over its buttons at the bottom of the window; the cancel
// button stands apart beneath the others. Buttons are named "alert/<title>" for journeys.
Item {
    id: sheet
    property KitScreen screen
    readonly property var alert: screen ? screen.alert : ({})
    readonly property var actions: alert && alert.actions ? alert.actions : []
    readonly property int cancelIndex: {
        for (var i = 0; i < actions.length; ++i)
            if (actions[i].style === "cancel") return i
        return -1
    }
    height: column.height

    Column {
        id: column
        width: parent.width
        spacing: 8
        Rectangle {
            width: parent.width
            height: group.height
            radius: 14
            color: Theme.sheetBackground
            Column {
                id: group
                width: parent.width
                Item {
                    width: parent.width
                    height: visible ? heading.height + 28 : 0
                    visible: !!sheet.alert.title || !!sheet.alert.message
                    Column {
                        id: heading
                        anchors.centerIn: parent
                        width: parent.width - 32
                        spacing: 4
                        Text {
                            width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                            visible: text.length > 0
                            text: sheet.alert.title || ""
                            color: Theme.tertiaryText; font.pixelSize: 13; font.weight: Font.DemiBold
                        }
                        Text {
                            width: parent.width; horizontalAlignment: Text.AlignHCenter; wrapMode: Text.Wrap
                            visible: text.length > 0
                            text: sheet.alert.message || ""
                            color: Theme.tertiaryText; font.pixelSize: 13
                        }
                    }
                }
                Repeater {
                    model: sheet.actions
                    delegate: Item {
                        id: action
                        required property var modelData
                        required property int index
                        objectName: "alert/" + modelData.title
                        visible: index !== sheet.cancelIndex
                        width: group.width
                        height: visible ? 57 : 0
                        // A line between buttons, and under the heading.
                        Rectangle {
                            width: parent.width; height: 1; color: Theme.hairline
                            visible: action.index > (sheet.cancelIndex === 0 ? 1 : 0) || !!sheet.alert.title || !!sheet.alert.message
                        }
                        Text {
                            anchors.centerIn: parent
                            text: action.modelData.title
                            color: action.modelData.style === "destructive" ? Theme.destructive : Theme.action
                            font.pixelSize: 20
                        }
                        MouseArea { anchors.fill: parent; onClicked: sheet.screen.tapAlertAction(action.index) }
                    }
                }
            }
        }
        Rectangle {
            visible: sheet.cancelIndex >= 0
            objectName: visible ? "alert/" + sheet.actions[sheet.cancelIndex].title : ""
            width: parent.width
            height: 57
            radius: 14
            color: Theme.sheetBackground
            Text {
                anchors.centerIn: parent
                text: sheet.cancelIndex >= 0 ? sheet.actions[sheet.cancelIndex].title : ""
                color: Theme.action
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            MouseArea { anchors.fill: parent; onClicked: sheet.screen.tapAlertAction(sheet.cancelIndex) }
        }
    }
}
