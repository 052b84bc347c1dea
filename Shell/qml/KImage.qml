import QtQuick
import LumoShell
import "Kit.js" as Kit

// A kit ImageView: a named picture, a file, an address (with its placeholder until it has loaded,
// then a fade of "fadeDuration" seconds) or pixels the app holds in memory; drawn by its
// "contentMode" (aspect fill unless the kit or `defaultFillMode` says otherwise) and rounded by its
// corner radius (or corner mask). A picture rounds itself: a rounded parent does not clip it.
Item {
    id: root
    property string outlet
    property bool optional: false
    readonly property KitView view: Kit.viewOf(parent, outlet, optional)
    readonly property var p: view ? view.props : ({})

    property int defaultFillMode: Image.PreserveAspectCrop
    // The rounding of the picture; the kit's corner radius unless the layout says otherwise.
    property real radius: p.mask ? Kit.pick(p.mask.radius, 0) : Kit.pick(p.cornerRadius, 0)
    property int corners: p.mask ? Kit.pick(p.mask.corners, 15) : 15
    // Drawn in one colour, keeping its shape (template pictures); transparent: as it is.
    property color tint: "transparent"
    readonly property string sourceKind: Kit.pick(p.sourceKind, "")
    readonly property url source: sourceKind === "bitmap" && p.bitmapId !== undefined
                                  ? "image://kitbitmap/" + p.bitmapId
                                  : (p.resolved ? Bridge.fileUrl(p.resolved) : "")
    readonly property int fillMode: p.contentMode === "scaleAspectFit" ? Image.PreserveAspectFit
                                  : p.contentMode === "scaleToFill" ? Image.Stretch
                                  : p.contentMode === "scaleAspectFill" ? Image.PreserveAspectCrop
                                  : defaultFillMode
    readonly property bool ready: picture.status === KitPicture.Ready

    objectName: outlet
    visible: !!view && view.present && p.hidden !== true
    opacity: Kit.pick(p.alpha, 1)
    enabled: Kit.takesTouches(p)
    Behavior on opacity {
        enabled: Kit.pick(root.p.alphaAnimationDuration, 0) > 0
        NumberAnimation { duration: Kit.pick(root.p.alphaAnimationDuration, 0) * 1000 }
    }
    onWidthChanged: Kit.report(root)
    onHeightChanged: Kit.report(root)
    onViewChanged: Kit.report(root)

    KSpin { target: root; period: Kit.pick(root.p.spinPeriod, 0) }
    KBackground { anchors.fill: parent; p: root.p }

    KitPicture {
        anchors.fill: parent
        visible: !root.ready && !!root.p.placeholder
        source: root.p.placeholder ? Bridge.fileUrl(root.p.placeholder) : ""
        fillMode: root.fillMode
        radius: root.radius
        corners: root.corners
        tint: root.tint
    }
    KitPicture {
        id: picture
        anchors.fill: parent
        source: root.source
        fillMode: root.fillMode
        radius: root.radius
        corners: root.corners
        tint: root.tint
        opacity: root.ready ? 1 : 0
        Behavior on opacity {
            enabled: root.sourceKind === "url" && Kit.pick(root.p.fadeDuration, 0) > 0
            NumberAnimation { duration: Kit.pick(root.p.fadeDuration, 0) * 1000 }
        }
    }
    KTap { view: root.view; gesture: root.p.tapGesture }
}
