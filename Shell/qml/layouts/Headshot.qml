pragma ComponentBehavior: Bound

import QtQuick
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
        // The screen's title for it is a gear mark, drawn larger and lighter than a button's title.
        KButton {
            outlet: "settingsButton"
            width: 40
            height: 40
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            defaultPixelSize: 24
            defaultWeight: Font.Normal
        }
    }

    // Sample portraits standing for the results to come, as many and as the screen gives them.
    Grid {
        id: samples
        readonly property KitView view: screen.page ? screen.page.outlet("samplesView") : null
        anchors.top: header.bottom
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        columns: 3
        spacing: 8
        Repeater {
            model: samples.view ? samples.view.partNames : []
            KImage {
                required property string modelData
                outlet: "samplesView/" + modelData
                width: (screen.width - 56) / 3
                height: width * 1.3
                radius: 14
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
            defaultColor: Theme.accentText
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
