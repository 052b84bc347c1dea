pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import LumoShell
import "Kit.js" as Kit

// A button's pop-up menu: its title, then its actions (picture, title; destructive ones in red).
// Choosing an action closes the menu and tells the kit which one was chosen.
Popup {
    id: menu
    property KitView view
    readonly property var p: view ? view.props : ({})
    readonly property var spec: p.menu ? p.menu : null

    padding: 0
    width: 250
    modal: true
    dim: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: Theme.menuBackground; radius: 13; border.width: 1; border.color: Theme.menuHairline }

    contentItem: Column {
        Text {
            visible: !!menu.spec && !!menu.spec.title
            width: parent.width
            padding: 10
            horizontalAlignment: Text.AlignHCenter
            text: menu.spec ? Kit.pick(menu.spec.title, "") : ""
            color: Theme.tertiaryText
            font.pixelSize: 13
        }
        Repeater {
            model: menu.spec ? menu.spec.actions : []
            delegate: actionRow
        }
    }

    // One action; a component of its own, as objects with ids may not sit in the deferred contentItem.
    Component {
        id: actionRow
        Item {
            id: entry
            required property var modelData
            required property int index
            objectName: "menu/" + modelData.title
            width: menu.width
            height: 44
            Rectangle { width: parent.width; height: 1; color: Theme.menuHairline; visible: entry.index > 0 || (!!menu.spec && !!menu.spec.title) }
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: entry.modelData.title
                color: entry.modelData.destructive ? Theme.destructive : Theme.foreground
                font.pixelSize: 17
            }
            Image {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 20; height: 20
                fillMode: Image.PreserveAspectFit
                visible: !!entry.modelData.imagePath
                source: entry.modelData.imagePath ? Bridge.fileUrl(entry.modelData.imagePath) : ""
            }
            MouseArea {
                anchors.fill: parent
                onClicked: {
                    menu.close()
                    menu.view.chooseMenuAction(entry.index)
                }
            }
        }
    }
}
