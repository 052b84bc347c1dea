pragma ComponentBehavior: Bound

import QtQuick
import LumoShell
import "Kit.js" as Kit

// A kit CardStackView: its cards, top first, the next two peeking beneath. `card` is the look of a
// card, a KCell component whose parts are the card view's parts:
//     KCardStack { outlet: "imageCards"; card: Component { KCell { KImage { outlet: "image"; anchors.fill: parent } } } }
// The user drags the top card and flings it left or right; swipes the screen makes from code
// (buttons) fly off the same way.
Item {
    id: root
    property string outlet
    property bool optional: false
    readonly property KitView view: Kit.viewOf(parent, outlet, optional)
    readonly property var p: view ? view.props : ({})
    readonly property KitCardModel cardModel: view ? view.cards : null

    property Component card: null
    // How far the top card must be dragged to count as a swipe.
    property real swipeThreshold: width * 0.3

    objectName: outlet
    visible: !!view && view.present && p.hidden !== true
    opacity: Kit.pick(p.alpha, 1)
    enabled: Kit.takesTouches(p)
    onWidthChanged: Kit.report(root)
    onHeightChanged: Kit.report(root)
    onViewChanged: Kit.report(root)

    KBackground { anchors.fill: parent; p: root.p; z: -1 }
    Repeater {
        model: root.cardModel
        delegate: KCardItem { stack: root }
    }
}
