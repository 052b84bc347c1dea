import QtQuick
import LumoShell
import "Kit.js" as Kit

// A kit Button: title (colour, face, size), picture, background picture, background colour and
// gradient layer, its "activityIndicator" part shown before the title, a pop-up menu when it has
// one (on a tap when the menu is its primary action, else on a long press), and a dimmed look
// while it does not take touches.
Item {
    id: root
    property string outlet
    property bool optional: false
    readonly property KitView view: Kit.viewOf(parent, outlet, optional)
    readonly property var p: view ? view.props : ({})

    property color defaultTitleColor: Theme.foreground
    property real defaultPixelSize: 17
    property string defaultFamily: "Inter"
    property int defaultWeight: Font.DemiBold
    // Room for the picture when it shows with a title.
    property real imageSize: Math.min(height * 0.55, 28)

    readonly property KitView spinnerView: view ? view.optionalOutlet("activityIndicator") : null
    readonly property var spinnerProps: spinnerView ? spinnerView.props : ({})
    readonly property bool spinning: !!spinnerView && spinnerView.present && spinnerProps.hidden !== true
                                     && Kit.pick(spinnerProps.alpha, 1) > 0.01
    readonly property bool takesTouches: p.enabled !== false
    readonly property bool hasMenu: !!p.menu
    readonly property bool pressed: touch.pressed

    objectName: outlet
    visible: !!view && view.present && p.hidden !== true
    opacity: Kit.pick(p.alpha, 1)
    enabled: Kit.takesTouches(p)
    Behavior on opacity {
        enabled: Kit.pick(root.p.alphaAnimationDuration, 0) > 0
        NumberAnimation { duration: Kit.pick(root.p.alphaAnimationDuration, 0) * 1000 }
    }
    clip: p.clipsToBounds === true
    onWidthChanged: Kit.report(root)
    onHeightChanged: Kit.report(root)
    onViewChanged: Kit.report(root)

    KSpin { target: root; period: Kit.pick(root.p.spinPeriod, 0) }
    KBackground { anchors.fill: parent; p: root.p }

    KitPicture {
        anchors.fill: parent
        visible: !!root.p.backgroundImagePath
        source: root.p.backgroundImagePath ? Bridge.fileUrl(root.p.backgroundImagePath) : ""
        fillMode: Image.Stretch
        radius: Kit.pick(root.p.cornerRadius, 0)
    }

    Row {
        id: face
        anchors.centerIn: parent
        spacing: 10
        opacity: root.takesTouches ? (root.pressed ? 0.6 : 1) : 0.45
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.spinning
            running: visible
            width: 15
            height: 15
            tint: Kit.pick(root.spinnerProps.color, Theme.foreground)
        }
        KitPicture {
            anchors.verticalCenter: parent.verticalCenter
            visible: !!root.p.imagePath
            source: root.p.imagePath ? Bridge.fileUrl(root.p.imagePath) : ""
            width: title.text.length > 0 ? root.imageSize : Math.min(root.width, root.height) * 0.6
            height: width
            fillMode: Image.PreserveAspectFit
        }
        Text {
            id: title
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            text: Kit.pick(root.p.title, "")
            color: Kit.pick(root.p.titleColor, root.defaultTitleColor)
            font.family: root.p.fontName ? (Bridge.fontFamily(root.p.fontName) || root.defaultFamily) : root.defaultFamily
            font.pixelSize: Kit.pick(root.p.fontSize, root.defaultPixelSize)
            font.weight: root.p.fontName ? Bridge.fontWeight(root.p.fontName) : root.defaultWeight
            elide: Text.ElideRight
            width: Math.min(implicitWidth, root.width - 16)
        }
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.takesTouches && !!root.view
        onClicked: {
            if (root.hasMenu && root.p.menuIsPrimaryAction === true)
                root.openMenu()
            else
                root.view.tap()
        }
        onPressAndHold: if (root.hasMenu && root.p.menuIsPrimaryAction !== true) root.openMenu()
    }
    KTap { view: root.view; gesture: root.p.tapGesture }

    function openMenu() {
        menu.x = root.width / 2 - menu.width / 2
        menu.y = root.height + 6
        menu.open()
    }
    KMenu { id: menu; view: root.view; margins: 8 }
}
