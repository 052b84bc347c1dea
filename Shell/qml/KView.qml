import QtQuick
import LumoShell
import "Kit.js" as Kit

// A plain kit View: background colour, corners, border, gradient, its tap gesture, spinning.
// Children placed inside it in the layout are drawn on top of its background. A tap gesture that
// does not cancel touches sees taps without taking them from the children.
TapObserver {
    id: root
    property string outlet
    property bool optional: false
    readonly property KitView view: Kit.viewOf(parent, outlet, optional)
    readonly property var p: view ? view.props : ({})

    objectName: outlet
    visible: !!view && view.present && p.hidden !== true
    opacity: Kit.pick(p.alpha, 1)
    enabled: Kit.takesTouches(p)
    Behavior on opacity {
        enabled: Kit.pick(root.p.alphaAnimationDuration, 0) > 0
        NumberAnimation { duration: Kit.pick(root.p.alphaAnimationDuration, 0) * 1000 }
    }
    clip: p.clipsToBounds === true
    watching: !!p.tapGesture && p.tapGesture.cancelsTouches === false
    onTapped: if (view) view.tap()
    onWidthChanged: Kit.report(root)
    onHeightChanged: Kit.report(root)
    onViewChanged: Kit.report(root)

    KSpin { target: root; period: Kit.pick(root.p.spinPeriod, 0) }
    KBackground { anchors.fill: parent; p: root.p; z: -1 }
    MouseArea {
        anchors.fill: parent
        z: 1000
        visible: !!root.p.tapGesture && root.p.tapGesture.cancelsTouches !== false
        onClicked: root.view.tap()
    }
}
