import QtQuick

// Any screen without a layout of its own: its title and the texts of its outlets.
Item {
    property var page
    Column {
        anchors.centerIn: parent
        spacing: 12
        Text {
            text: page ? (page.title || page.layout) : ""
            color: "white"
            font.pixelSize: 22
            font.weight: Font.Bold
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
