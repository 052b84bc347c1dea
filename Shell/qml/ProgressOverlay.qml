import QtQuick
import LumoShell
import "Kit.js" as Kit

// A screen's progress overlay while the kit shows it: the screen dimmed, an indicator and the
// caption when there is one. It takes every touch meant for the screen beneath.
Rectangle {
    id: overlay
    property KitView view
    readonly property var p: view ? view.props : ({})
    objectName: "progressOverlay"
    visible: !!view && view.present && p.hidden !== true
    color: Theme.progressScrim

    MouseArea { anchors.fill: parent; hoverEnabled: true }
    Rectangle {
        anchors.centerIn: parent
        width: Math.max(96, caption.implicitWidth + 40)
        height: caption.visible ? 116 : 96
        radius: 14
        color: Theme.progressBackground
        Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 28
            width: 40
            height: 40
            running: overlay.visible
        }
        Text {
            id: caption
            visible: text.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            text: Kit.pick(overlay.p.caption, "")
            color: Theme.foreground
            font.pixelSize: 15
        }
    }
}
