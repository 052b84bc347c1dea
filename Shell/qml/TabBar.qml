import QtQuick

// The four-feature tab bar, drawn from the tab bar screen's state.
Rectangle {
    id: tabBar
    property var bar
    height: 83
    color: bar && bar.barTint !== "#00000000" ? bar.barTint : "#E6111111"

    Rectangle { width: parent.width; height: 1; color: "#22FFFFFF" }

    Row {
        anchors.fill: parent
        anchors.bottomMargin: 30
        Repeater {
            model: tabBar.bar ? tabBar.bar.titles : []
            delegate: Item {
                width: tabBar.width / Math.max(1, tabBar.bar.titles.length)
                height: parent.height
                readonly property bool selected: index === tabBar.bar.selected
                Rectangle {
                    width: 24; height: 24; radius: 7
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: parent.top
                    anchors.topMargin: 8
                    color: "transparent"
                    border.width: 2
                    border.color: selected ? tabBar.bar.selectedImageTint : tabBar.bar.unselectedTint
                }
                Text {
                    text: modelData
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: selected ? tabBar.bar.tint : tabBar.bar.unselectedTint
                }
                MouseArea { anchors.fill: parent; onClicked: bridge.tapTab(tabBar.bar.id, index) }
            }
        }
    }
}
