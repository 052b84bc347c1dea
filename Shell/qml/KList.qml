pragma ComponentBehavior: Bound

import QtQuick
import LumoShell
import "Kit.js" as Kit

// A kit CollectionView or TableView: its cells (cells/<ReuseIdentifier>.qml) laid out by the kit's
// "layout" (vertical or horizontal, section insets, line and item spacing, paging, separators off
// unless asked for), section headers (drawn by `header`, a KCell component, when given), selection
// sent to the kit, pull to refresh when the list has a refresh control, auto-scroll at
// "autoScrollSpeed" while shown, and the screen's "scrollTo" requests. Only the rows near the
// visible area exist; the kit makes their cells when they come and reuses them when they go.
TapObserver {
    id: root
    property string outlet
    property bool optional: false
    readonly property KitView view: Kit.viewOf(parent, outlet, optional)
    readonly property var p: view ? view.props : ({})
    readonly property KitListModel listModel: view ? view.list : null

    property Component header: null
    property color separatorColor: Theme.separator
    property alias interactive: flick.interactive
    property alias flickable: flick
    property alias contentX: flick.contentX
    property alias contentY: flick.contentY

    readonly property var layoutSpec: p.layout ? p.layout : ({})
    readonly property bool horizontal: layoutSpec.scrollDirection === "horizontal"
    readonly property bool paging: layoutSpec.pagingEnabled === true
    readonly property bool separators: layoutSpec.showsSeparators === true
    readonly property real autoScrollSpeed: Kit.pick(p.autoScrollSpeed, 0)
    readonly property KitView refreshView: view ? view.optionalOutlet("refreshControl") : null
    readonly property bool refreshable: !!refreshView && refreshView.present
    readonly property var refreshProps: refreshable ? refreshView.props : ({})
    readonly property bool refreshing: refreshProps.refreshing === true

    objectName: outlet
    visible: !!view && view.present && p.hidden !== true
    opacity: Kit.pick(p.alpha, 1)
    enabled: Kit.takesTouches(p)
    Behavior on opacity {
        enabled: Kit.pick(root.p.alphaAnimationDuration, 0) > 0
        NumberAnimation { duration: Kit.pick(root.p.alphaAnimationDuration, 0) * 1000 }
    }
    watching: !!p.tapGesture && p.tapGesture.cancelsTouches === false
    onTapped: if (view) view.tap()
    onWidthChanged: Kit.report(root)
    onHeightChanged: Kit.report(root)
    onViewChanged: Kit.report(root)

    function select(section, item) {
        if (listModel) listModel.select(section, item)
    }
    function reportViewport() {
        // The kit's bounds first: the screen sizes its items from them when the rows are laid out.
        if (view && view.present) view.reportSize(root.width, root.height)
        if (listModel) listModel.setViewport(flick.contentX, flick.contentY, flick.width, flick.height)
    }
    function followScrollRequest(animated) {
        var request = listModel ? listModel.scrollRequest : null
        if (!request || request.sequence === undefined) return
        scrollAnimation.stop()
        var target = horizontal ? request.x : request.y
        if (animated && request.animated) {
            scrollAnimation.property = horizontal ? "contentX" : "contentY"
            scrollAnimation.to = target
            scrollAnimation.start()
        } else if (horizontal) {
            flick.contentX = target
        } else {
            flick.contentY = target
        }
    }

    KBackground { anchors.fill: parent; p: root.p; z: -1 }

    Flickable {
        id: flick
        anchors.fill: parent
        clip: true
        contentWidth: root.listModel ? (root.horizontal ? root.listModel.contentWidth : width) : width
        contentHeight: root.listModel ? (root.horizontal ? height : root.listModel.contentHeight) : height
        flickableDirection: root.horizontal ? Flickable.HorizontalFlick : Flickable.VerticalFlick
        boundsBehavior: Flickable.DragAndOvershootBounds
        topMargin: root.refreshing ? 56 : 0
        onContentXChanged: root.reportViewport()
        onContentYChanged: root.reportViewport()
        onWidthChanged: root.reportViewport()
        onHeightChanged: root.reportViewport()
        onMovementEnded: {
            if (!root.paging) return
            var page = root.horizontal ? width : height
            if (page <= 0) return
            var at = root.horizontal ? contentX : contentY
            scrollAnimation.property = root.horizontal ? "contentX" : "contentY"
            scrollAnimation.to = Math.max(0, Math.round(at / page) * page)
            scrollAnimation.start()
        }
        onDragEnded: if (root.refreshable && !root.refreshing && contentY < -70) root.view.pullToRefresh()

        Repeater {
            model: root.listModel
            delegate: KListRow { list: root }
        }
    }

    Spinner {
        visible: root.refreshing || (root.refreshable && flick.contentY < -20)
        running: visible
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.refreshing ? 16 : Math.max(0, -flick.contentY / 2 - height / 2)
        tint: Kit.pick(root.refreshProps.tintColor, Theme.foreground)
    }

    NumberAnimation {
        id: scrollAnimation
        target: flick
        duration: 300
        easing.type: Easing.OutCubic
    }

    // Drifts while shown; a touch stops it, and it goes on from where the touch left it.
    readonly property bool drifting: autoScrollSpeed > 0 && visible && !flick.moving && !flick.dragging
                                     && (horizontal ? flick.contentWidth > flick.width : flick.contentHeight > flick.height)
    onDriftingChanged: drift()
    onAutoScrollSpeedChanged: drift()
    function drift() {
        driftAnimation.stop()
        if (!drifting) return
        var from = horizontal ? flick.contentX : flick.contentY
        var to = horizontal ? flick.contentWidth - flick.width : flick.contentHeight - flick.height
        if (to <= from) return
        driftAnimation.property = horizontal ? "contentX" : "contentY"
        driftAnimation.to = to
        driftAnimation.duration = (to - from) / autoScrollSpeed * 1000
        driftAnimation.start()
    }
    NumberAnimation { id: driftAnimation; target: flick }

    Connections {
        target: root.listModel
        function onScrollRequestChanged() { root.followScrollRequest(true) }
        function onGeometryChanged() { root.drift() }
    }
    Component.onCompleted: {
        reportViewport()
        followScrollRequest(false)
    }
}
