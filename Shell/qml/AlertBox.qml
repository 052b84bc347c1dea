import QtQuick

// An alert: title, message and its buttons in order.
Rectangle {
    id: box
    property var page
    readonly property var alert: page && page.alert ? page.alert : null
    width: 270
    height: column.height
    radius: 14
    color: "#F22C2C2E"

    Column {
        id: column
        width: parent.width
        Item { width: 1; height: 18 }
        Text {
            width: parent.width - 32
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: box.alert ? box.alert.title : ""
            color: "white"
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }
        Item { width: 1; height: 4 }
        Text {
            width: parent.width - 32
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: box.alert ? box.alert.message : ""
            color: "white"
            font.pixelSize: 13
        }
        Item { width: 1; height: 18 }
        Repeater {
            model: box.alert ? box.alert.actions : []
            delegate: Item {
                width: column.width
                height: 44
                Rectangle { width: parent.width; height: 1; color: "#33FFFFFF" }
                Text {
                    anchors.centerIn: parent
                    text: modelData.title
                    color: modelData.style === 2 ? "#FF453A" : "#0A84FF"
                    font.pixelSize: 17
                    font.weight: modelData.style === 1 ? Font.DemiBold : Font.Normal
                }
                MouseArea { anchors.fill: parent; onClicked: bridge.tapAlertAction(box.page.id, index) }
            }
        }
    }
}
