import QtQuick
import QtQuick.Controls.Basic
import LumoShell
import "Kit.js" as Kit

// A button's pop-up menu: its title, then its actions (picture, title; destructive ones in red).
// Choosing an action closes the menu and tells the kit which one was chosen.
Popup {
    id: menu
    property QtObject view
    readonly property var spec: view && view.props.menu ? view.props.menu : null

    padding: 0
    width: 250
    modal: true
    dim: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: "#F2252528"; radius: 13; border.width: 1; border.color: "#22FFFFFF" }

    contentItem: Column {
        Text {
            visible: !!menu.spec && !!menu.spec.title
            width: parent.width
            padding: 10
            horizontalAlignment: Text.AlignHCenter
            text: menu.spec ? Kit.pick(menu.spec.title, "") : ""
            color: "#99FFFFFF"
            font.pixelSize: 13
        }
        Repeater {
            model: menu.spec ? menu.spec.actions : []
            delegate: Item {
                required property var modelData
                required property int index
                objectName: "menu/" + modelData.title
                width: menu.width
                height: 44
                Rectangle { width: parent.width; height: 1; color: "#22FFFFFF"; visible: index > 0 || (!!menu.spec && !!menu.spec.title) }
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.title
                    color: modelData.destructive ? "#FF453A" : "white"
                    font.pixelSize: 17
                }
                Image {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20; height: 20
                    fillMode: Image.PreserveAspectFit
                    visible: !!modelData.imagePath
                    source: modelData.imagePath ? Bridge.fileUrl(modelData.imagePath) : ""
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        menu.close()
                        menu.view.chooseMenuAction(index)
                    }
                }
            }
        }
    }
}
