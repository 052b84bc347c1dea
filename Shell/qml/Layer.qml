import QtQuick
import LumoShell

// One row of the window's layers: a screen (full window, or above the tab bar for a tab's root), a
// sheet rising from the bottom (its height from the kit, a grabber, swiped down to dismiss), an
// alert or action sheet over a dimmed window, or a tab bar. A screen's progress overlay is drawn
// over its content. Rows not shown stay alive, hidden, so their QML keeps its state.
Item {
    id: layer
    required property KitScreen screen
    required property string kind
    required property bool shown
    required property url layoutUrl
    required property bool underTabBar
    required property var sheet
    required property bool canGoBack
    required property int index

    // The height of the tab bar, which a tab's root screen ends above.
    readonly property real tabBarHeight: 83
    readonly property bool isSheet: kind === "sheet"
    readonly property bool isAlert: kind === "alert"
    readonly property bool isActionSheet: kind === "actionSheet"
    readonly property bool isTabBar: kind === "tabBar"
    readonly property bool hasContent: !isAlert && !isActionSheet && !isTabBar
    readonly property real sheetGap: 54

    visible: shown
    objectName: "layer/" + (screen ? screen.className : "")

    // Dims what lies beneath a sheet, alert or action sheet.
    Rectangle {
        anchors.fill: parent
        visible: layer.isSheet || layer.isAlert || layer.isActionSheet
        color: layer.isSheet ? Theme.lightScrim : Theme.modalScrim
        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (layer.isSheet && layer.sheet && layer.sheet.dismissible) layer.screen.swipeDismiss()
                else if (layer.isActionSheet && actionSheet.cancelIndex >= 0) layer.screen.tapAlertAction(actionSheet.cancelIndex)
            }
        }
    }

    Item {
        id: frame
        visible: layer.hasContent
        width: parent.width
        height: layer.isSheet ? (layer.sheet && layer.sheet.height > 0 ? Math.min(layer.sheet.height, parent.height - layer.sheetGap)
                                                                        : parent.height - layer.sheetGap)
                              : parent.height
        y: parent.height - height + drag.offset
        clip: layer.isSheet

        Rectangle {
            anchors.fill: parent
            // Sheets stand out from the black screens beneath them.
            color: layer.isSheet ? Theme.cardBackground : Theme.background
            radius: layer.isSheet ? Math.max(layer.sheet ? layer.sheet.cornerRadius : 0, 12) : 0
            // Only the top corners of a sheet are rounded.
            Rectangle {
                visible: layer.isSheet
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.radius
                color: parent.color
            }
        }

        Loader {
            id: content
            anchors.fill: parent
            anchors.bottomMargin: layer.underTabBar ? layer.tabBarHeight : 0
        }

        ProgressOverlay {
            anchors.fill: parent
            view: layer.screen ? layer.screen.progressOverlay : null
        }

        Rectangle {
            visible: layer.isSheet && !!layer.sheet && layer.sheet.grabber === true
            width: 36; height: 5; radius: 2.5
            color: Theme.grabber
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 5
        }

        // A sheet follows a downward drag from its top band and goes when let go low enough.
        MouseArea {
            id: drag
            // How far the sheet is pulled down (0 at rest). No initial value: the animation below is
            // a value source, and the two may not both set it.
            property real offset
            property real startY: 0
            visible: layer.isSheet
            preventStealing: true
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 28
            onPressed: (mouse) => {
                // A finger on a sheet still rising takes it where it is.
                if (riseIn.running) { riseIn.stop(); layer.followDrag() }
                startY = mapToItem(layer, mouse.x, mouse.y).y
                settle.stop()
            }
            onPositionChanged: (mouse) => { offset = Math.max(0, mapToItem(layer, mouse.x, mouse.y).y - startY) }
            onReleased: {
                if (offset > frame.height * 0.25 && layer.sheet && layer.sheet.dismissible) layer.screen.swipeDismiss()
                settle.start()
            }
            NumberAnimation on offset { id: settle; running: false; to: 0; duration: 200; easing.type: Easing.OutCubic }
        }

        // The back swipe from the left edge of a pushed screen.
        MouseArea {
            visible: layer.canGoBack && !layer.isSheet
            width: 16
            height: parent.height
            property real startX: 0
            onPressed: (mouse) => startX = mouse.x
            onReleased: (mouse) => { if (mouse.x - startX > 80) layer.screen.swipeBack() }
        }
    }

    AlertBox {
        visible: layer.isAlert
        anchors.centerIn: parent
        screen: layer.isAlert ? layer.screen : null
    }
    ActionSheet {
        id: actionSheet
        visible: layer.isActionSheet
        screen: layer.isActionSheet ? layer.screen : null
        width: parent.width - 16
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 30
    }
    TabBar {
        visible: layer.isTabBar
        screen: layer.isTabBar ? layer.screen : null
        width: parent.width
        height: implicitHeight
        anchors.bottom: parent.bottom
    }

    // Screens pushed onto a stack slide in from the right; sheets rise from the bottom.
    NumberAnimation { id: slideIn; target: frame; property: "x"; from: layer.width; to: 0; duration: 350; easing.type: Easing.OutCubic }
    NumberAnimation { id: riseIn; target: frame; property: "y"; from: layer.height; to: layer.height - frame.height; duration: 300; easing.type: Easing.OutCubic
                      onFinished: layer.followDrag() }
    function followDrag() { frame.y = Qt.binding(function() { return layer.height - frame.height + drag.offset }) }

    function loadContent() {
        if (!hasContent) return
        content.setSource(layoutUrl, { "page": screen })
    }
    onLayoutUrlChanged: loadContent()
    Component.onCompleted: {
        loadContent()
        if (shown && canGoBack && kind === "screen") slideIn.start()
        else if (shown && isSheet) riseIn.start()
    }
}
