import QtQuick
import ".."
import LumoShell

// The headshot home: a header with the settings button, sample portraits, a title, a description
// and "Generate My Photos".
ScreenLayout {
    id: screen

    Item {
        id: header
        width: parent.width
        height: 56
        anchors.top: parent.top
        anchors.topMargin: 44
        KLabel {
            outlet: "headerLabel"
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            defaultPixelSize: 28
            defaultWeight: Font.Bold
        }
        KButton {
            id: settings
            outlet: "settingsButton"
            width: 40
            height: 40
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            // The screen gives the button no picture of its own: a gear mark stands in.
            Text {
                anchors.centerIn: parent
                visible: !settings.p.imagePath
                text: "\u2699"
                color: "white"
                font.pixelSize: 24
            }
        }
    }

    // Sample portraits standing for the results to come (the style thumbnails the app ships).
    Grid {
        id: samples
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        columns: 3
        spacing: 8
        Repeater {
            model: 6
            KitPicture {
                required property int index
                width: (screen.width - 56) / 3
                height: width * 1.3
                radius: 14
                source: Bridge.resourceUrl("style_" + (index + 1) + ".jpg")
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
            outlet: "titleLabel"
            width: parent.width
            defaultAlignment: Text.AlignHCenter
            defaultPixelSize: 24
            defaultWeight: Font.Bold
        }
        KLabel {
            outlet: "descLabel"
            width: parent.width
            defaultAlignment: Text.AlignHCenter
            defaultColor: "#C9A2FF"
            defaultPixelSize: 28
            defaultWeight: Font.Bold
        }
    }

    KButton {
        outlet: "generateButton"
        width: parent.width - 40
        height: 56
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
