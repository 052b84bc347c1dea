import QtQuick
import LumoShell
import "Kit.js" as Kit

// A kit ImageView: a named picture, a file, an address (with its placeholder until it has loaded,
// then a fade of "fadeDuration" seconds) or pixels the app holds in memory; drawn by its
// "contentMode" (aspect fill unless the kit or `defaultFillMode` says otherwise).
Item {
    id: root
    property string outlet
    property bool optional: false
    readonly property QtObject view: Kit.viewOf(parent, outlet, optional)
    readonly property var p: view ? view.props : ({})

    property int defaultFillMode: Image.PreserveAspectCrop
    readonly property string sourceKind: Kit.pick(p.sourceKind, "")
    readonly property url source: sourceKind === "bitmap" && p.bitmapId !== undefined
                                  ? "image://kitbitmap/" + p.bitmapId
                                  : (p.resolved ? Bridge.fileUrl(p.resolved) : "")
    readonly property int fillMode: p.contentMode === "scaleAspectFit" ? Image.PreserveAspectFit
                                  : p.contentMode === "scaleToFill" ? Image.Stretch
                                  : p.contentMode === "scaleAspectFill" ? Image.PreserveAspectCrop
                                  : defaultFillMode
    readonly property int status: picture.status

    objectName: outlet
    visible: !!view && view.present && p.hidden !== true
    opacity: Kit.pick(p.alpha, 1)
    Behavior on opacity {
        enabled: Kit.pick(root.p.alphaAnimationDuration, 0) > 0
        NumberAnimation { duration: Kit.pick(root.p.alphaAnimationDuration, 0) * 1000 }
    }
    clip: true
    onWidthChanged: Kit.report(root)
    onHeightChanged: Kit.report(root)
    onViewChanged: Kit.report(root)

    KSpin { target: root; period: Kit.pick(root.p.spinPeriod, 0) }
    KBackground { anchors.fill: parent; p: root.p }

    Image {
        anchors.fill: parent
        visible: picture.status !== Image.Ready && !!root.p.placeholder
        source: root.p.placeholder ? Bridge.fileUrl(root.p.placeholder) : ""
        fillMode: root.fillMode
        asynchronous: true
    }
    Image {
        id: picture
        anchors.fill: parent
        source: root.source
        fillMode: root.fillMode
        asynchronous: true
        // Large photos are decoded at the size they are shown.
        sourceSize: root.sourceKind === "bitmap" || root.width <= 0 || root.height <= 0
                    ? undefined : Qt.size(Math.ceil(root.width * 2), Math.ceil(root.height * 2))
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity {
            enabled: root.sourceKind === "url" && Kit.pick(root.p.fadeDuration, 0) > 0
            NumberAnimation { duration: Kit.pick(root.p.fadeDuration, 0) * 1000 }
        }
    }
    KTap { view: root.view; gesture: root.p.tapGesture }
}
