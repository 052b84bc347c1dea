import QtQuick
import LumoShell
import "Kit.js" as Kit

// A kit ActivityIndicator: turns while the kit says it is animating and it is shown.
Spinner {
    id: root
    property string outlet
    property bool optional: false
    readonly property KitView view: Kit.viewOf(parent, outlet, optional)
    readonly property var p: view ? view.props : ({})

    objectName: outlet
    visible: !!view && view.present && p.hidden !== true
    opacity: Kit.pick(p.alpha, 1)
    enabled: Kit.takesTouches(p)
    running: p.animating === true
    tint: Kit.pick(p.color, Theme.foreground)
    implicitWidth: p.style === "large" ? 37 : 20
    implicitHeight: implicitWidth
}
