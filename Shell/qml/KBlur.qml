import QtQuick
import LumoShell
import "Kit.js" as Kit

// A kit BlurView: a band that blurs what lies beneath it. Give it the item it lies over as
// `behind` (a picture of the same cell, say); the band then shows that item's part beneath it,
// softened, under a tint of its style ("dark", "regular", "light"). Without `behind` it is a
// translucent band of that tint.
Item {
    id: root
    property string outlet
    property bool optional: false
    readonly property KitView view: Kit.viewOf(parent, outlet, optional)
    readonly property var p: view ? view.props : ({})
    property Item behind: null
    // How much the picture beneath is softened: it is drawn at 1/softness of its size, then enlarged.
    property real softness: 12

    readonly property color tint: p.style === "dark" ? Theme.blurDark : p.style === "light" ? Theme.blurLight : Theme.blurRegular

    objectName: outlet
    visible: !!view && view.present && p.hidden !== true
    opacity: Kit.pick(p.alpha, 1)
    enabled: Kit.takesTouches(p)
    clip: true
    onWidthChanged: Kit.report(root)
    onHeightChanged: Kit.report(root)
    onViewChanged: Kit.report(root)

    ShaderEffectSource {
        anchors.fill: parent
        visible: !!root.behind
        sourceItem: root.behind
        hideSource: false
        live: true
        smooth: true
        // Read the geometry so the rectangle follows the band and the item beneath as they move.
        sourceRect: {
            if (!root.behind) return Qt.rect(0, 0, 0, 0)
            void (root.x + root.y + root.width + root.height + root.behind.x + root.behind.y)
            return root.mapToItem(root.behind, 0, 0, root.width, root.height)
        }
        // Qt.size gives a QSizeF, which the QSize property takes as it is.
        // qmllint disable type
        textureSize: Qt.size(Math.max(1, Math.round(root.width / root.softness)),
                             Math.max(1, Math.round(root.height / root.softness)))
        // qmllint enable type
    }
    Rectangle { anchors.fill: parent; color: root.tint; radius: Kit.pick(root.p.cornerRadius, 0) }
    KBackground { anchors.fill: parent; p: root.p }
    KTap { view: root.view; gesture: root.p.tapGesture }
}
