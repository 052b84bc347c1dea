import QtQuick

// A tab whose feature has no screen yet: its name only, nothing that pretends to work.
Item {
    property var page
    readonly property var bar: page && page.tabBar ? page.tabBar : null
    Text {
        anchors.centerIn: parent
        text: bar ? bar.titles[bar.selected] : ""
        color: "#99FFFFFF"
        font.pixelSize: 28
        font.weight: Font.Bold
    }
}
