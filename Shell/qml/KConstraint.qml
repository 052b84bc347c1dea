import QtQuick
import LumoShell
import "Kit.js" as Kit

// A kit LayoutConstraint: a number the screen sets ("constant") that the layout uses where it
// likes, e.g. `anchors.topMargin: imageTop.constant`. Changes the kit asks to animate are animated.
Item {
    id: root
    property string outlet
    property bool optional: false
    readonly property KitView view: Kit.viewOf(parent, outlet, optional)
    readonly property var p: view ? view.props : ({})
    property real constant: Kit.pick(p.constant, 0)
    Behavior on constant {
        enabled: Kit.pick(root.p.animationDuration, 0) > 0
        NumberAnimation { duration: Kit.pick(root.p.animationDuration, 0) * 1000; easing.type: Easing.InOutQuad }
    }
    objectName: outlet
    visible: false
    width: 0
    height: 0
}
