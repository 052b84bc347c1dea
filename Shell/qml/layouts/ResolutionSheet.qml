pragma ComponentBehavior: Bound

import QtQuick
import LumoShell

// Choose the upscale factor: the title, what it does, three options with their markers, "Upscale".
ScreenLayout {
    id: screen

    Column {
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 8
        KLabel {
            outlet: "titleLabel"
            width: parent.width
            defaultPixelSize: 22
            defaultWeight: Font.Bold
        }
        KLabel {
            outlet: "descLabel"
            width: parent.width
            defaultColor: Theme.secondaryText
            defaultPixelSize: 15
            wrapMode: Text.WordWrap
        }
        Item { width: 1; height: 8 }
        KLabel {
            outlet: "sizeTitle"
            width: parent.width
            defaultPixelSize: 15
            defaultWeight: Font.DemiBold
        }
    }

    Row {
        id: options
        x: 24
        y: 150
        spacing: 12
        Repeater {
            model: [["firstButton", "firstSizeView"], ["secondButton", "secondSizeView"], ["thirdButton", "thirdSizeView"]]
            Item {
                id: choice
                required property var modelData
                width: (screen.width - 48 - 24) / 3
                height: 52
                KButton { outlet: choice.modelData[0]; anchors.fill: parent; defaultPixelSize: 16 }
                KView {
                    outlet: choice.modelData[1]
                    width: 10
                    height: 10
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 8
                    Rectangle { anchors.fill: parent; radius: 5; color: Theme.foreground }
                }
            }
        }
    }

    KButton {
        outlet: "upscaleButton"
        x: 24
        width: parent.width - 48
        height: 56
        anchors.top: options.bottom
        anchors.topMargin: 32
    }
}
