import QtQuick
import LumoShell
import "Kit.js" as Kit

// A kit Label: text, colour, face, size, line count and alignment come from the kit. What the kit
// leaves unset takes the default* properties, which a layout may change.
Text {
    id: root
    property string outlet
    property bool optional: false
    readonly property KitView view: Kit.viewOf(parent, outlet, optional)
    readonly property var p: view ? view.props : ({})

    property color defaultColor: Theme.foreground
    property real defaultPixelSize: 17
    property string defaultFamily: "Inter"
    property int defaultWeight: Font.Normal
    property int defaultAlignment: Text.AlignLeft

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

    text: Kit.pick(p.text, "")
    color: Kit.pick(p.textColor, defaultColor)
    font.family: p.fontName ? (Bridge.fontFamily(p.fontName) || defaultFamily) : defaultFamily
    font.pixelSize: Kit.pick(p.fontSize, defaultPixelSize)
    font.weight: p.fontName ? Bridge.fontWeight(p.fontName) : defaultWeight
    // 0 lines: as many as the text needs; 1 (the kit's default): one line, cut with an ellipsis.
    readonly property int lines: Kit.pick(p.numberOfLines, 1)
    wrapMode: lines === 1 ? Text.NoWrap : Text.Wrap
    maximumLineCount: lines > 0 ? lines : 100000
    elide: lines === 0 ? Text.ElideNone : Text.ElideRight
    horizontalAlignment: p.alignment === "center" ? Text.AlignHCenter
                       : p.alignment === "right" ? Text.AlignRight
                       : p.alignment === "left" ? Text.AlignLeft : defaultAlignment
    verticalAlignment: Text.AlignVCenter

    KSpin { target: root; period: Kit.pick(root.p.spinPeriod, 0) }
    KBackground { anchors.fill: parent; p: root.p; z: -1 }
    KTap { view: root.view; gesture: root.p.tapGesture }
}
