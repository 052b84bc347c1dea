import QtQuick

// One screen of the stack of what is shown: full screen, a sheet from the bottom, or an alert.
Item {
    id: layerItem
    property var page

    readonly property bool isSheet: page.kind === "sheet"
    readonly property bool isAlert: page.kind === "alert"
    readonly property bool hasTabBar: !!page.tabBar

    // Dims what lies beneath a sheet or an alert.
    Rectangle {
        anchors.fill: parent
        visible: layerItem.isSheet || layerItem.isAlert
        color: "#80000000"
        MouseArea {
            anchors.fill: parent
            onClicked: if (layerItem.isSheet) bridge.swipeDismiss(layerItem.page.id)
        }
    }

    Rectangle {
        id: frame
        visible: !layerItem.isAlert
        color: "black"
        width: parent.width
        height: layerItem.isSheet
                ? (layerItem.page.sheetHeight > 0 ? Math.min(layerItem.page.sheetHeight, parent.height) : parent.height - 48)
                : parent.height
        anchors.bottom: parent.bottom
        radius: layerItem.isSheet ? Math.max(layerItem.page.sheetCornerRadius || 0, 16) : 0
        clip: true

        Loader {
            id: content
            anchors.fill: parent
            anchors.bottomMargin: layerItem.hasTabBar ? tabBar.height : 0
            source: layerItem.isAlert ? "" : bridge.layoutUrl(layerItem.page.layout)
            onLoaded: item.page = Qt.binding(function() { return layerItem.page })
        }

        Rectangle {
            visible: layerItem.isSheet && !!layerItem.page.grabber
            width: 36; height: 5; radius: 2.5
            color: "#66FFFFFF"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 6
        }

        TabBar {
            id: tabBar
            visible: layerItem.hasTabBar
            bar: layerItem.page.tabBar || null
            width: parent.width
            anchors.bottom: parent.bottom
        }
    }

    AlertBox {
        visible: layerItem.isAlert
        anchors.centerIn: parent
        page: layerItem.page
    }
}
