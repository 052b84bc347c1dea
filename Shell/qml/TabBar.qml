pragma ComponentBehavior: Bound

import QtQuick
import LumoShell

// The tab bar of a tab bar screen: its items' pictures (from the asset catalogue when it has them,
// else a plain mark) and titles, the selected one in the selected tints. Items are named
// "tabBar/<index>" for journeys and carry `title` and `selected`.
Item {
    id: bar
    property KitScreen screen
    readonly property var tabs: screen ? screen.tabs : []
    readonly property int selectedIndex: screen ? screen.selectedTab : -1
    readonly property var look: screen ? screen.tabBarAppearance : ({})
    readonly property color backdrop: look.translucent === false && look.barTint ? look.barTint : Theme.tabBarBackground
    objectName: "tabBar"
    implicitHeight: 83

    Rectangle { anchors.fill: parent; color: bar.backdrop }
    Rectangle { width: parent.width; height: 1; color: Theme.tabBarHairline }
    // Touches on the bar never reach the screen beneath it.
    MouseArea { anchors.fill: parent }

    Row {
        anchors.fill: parent
        anchors.bottomMargin: 34
        Repeater {
            model: bar.tabs
            delegate: Item {
                id: tab
                required property var modelData
                required property int index
                readonly property bool selected: index === bar.selectedIndex
                readonly property string title: modelData.title
                readonly property url picture: selected ? modelData.selectedIcon : modelData.icon
                readonly property color tint: selected ? (bar.look.selectedImageTint || Theme.foreground) : (bar.look.unselectedTint || Theme.tabUnselected)
                objectName: "tabBar/" + index
                width: bar.width / Math.max(1, bar.tabs.length)
                height: parent.height

                // Tab pictures are templates: drawn in the item's tint.
                KitPicture {
                    id: icon
                    visible: String(tab.picture).length > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: parent.top
                    anchors.topMargin: 7
                    width: 26
                    height: 26
                    fillMode: Image.PreserveAspectFit
                    source: tab.picture
                    tint: tab.tint
                }
                // Without a picture: a plain mark in the item's tint.
                Rectangle {
                    visible: !icon.visible
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: parent.top
                    anchors.topMargin: 9
                    width: 22
                    height: 22
                    radius: 7
                    color: "transparent"
                    border.width: 2
                    border.color: tab.tint
                    Rectangle {
                        anchors.centerIn: parent
                        width: 8
                        height: 8
                        radius: 4
                        color: tab.tint
                        visible: tab.selected
                    }
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 1
                    text: tab.title
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: tab.selected ? (bar.look.tint || Theme.foreground) : (bar.look.unselectedTint || Theme.tabUnselected)
                }
                MouseArea { anchors.fill: parent; onClicked: bar.screen.tapTab(tab.index) }
            }
        }
    }
}
