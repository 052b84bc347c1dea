import QtQuick
import ".."

// The headshot home: header with settings, a title, a description and "Generate My Photos".
Item {
    id: screen
    property var page
    readonly property var o: page && page.outlets ? page.outlets : ({})

    Item {
        id: header
        width: parent.width; height: 56
        anchors.top: parent.top
        anchors.topMargin: 44
        KLabel {
            v: screen.o.headerLabel
            anchors.left: parent.left; anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: 28
            font.weight: Font.Bold
        }
        KButton {
            v: screen.o.settingsButton
            pageId: screen.page ? screen.page.id : ""
            outlet: "settingsButton"
            width: 40; height: 40; radius: 20
            anchors.right: parent.right; anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            Text { anchors.centerIn: parent; text: "⚙"; color: "white"; font.pixelSize: 22 }
        }
    }

    // Sample faces standing for the results to come.
    Grid {
        id: samples
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        columns: 3
        spacing: 8
        Repeater {
            model: 6
            Rectangle {
                width: (screen.width - 56) / 3; height: width * 1.3; radius: 14
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.hsla(0.7 + index * 0.05, 0.5, 0.35, 1) }
                    GradientStop { position: 1; color: Qt.hsla(0.55 + index * 0.04, 0.6, 0.15, 1) }
                }
                Image {
                    anchors.fill: parent
                    anchors.margins: 1
                    source: "file://" + bridge.resourcePath("style_" + (index + 1) + ".jpg")
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    opacity: 0.9
                }
            }
        }
    }

    Column {
        anchors.top: samples.bottom
        anchors.topMargin: 24
        width: parent.width - 40
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        KLabel {
            v: screen.o.titleLabel
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 24
            font.weight: Font.Bold
        }
        KLabel {
            v: screen.o.descLabel
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            color: "#C9A2FF"
            font.pixelSize: 28
            font.weight: Font.Bold
        }
    }

    KButton {
        v: screen.o.generateButton
        pageId: screen.page ? screen.page.id : ""
        outlet: "generateButton"
        width: parent.width - 40
        height: 56
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
