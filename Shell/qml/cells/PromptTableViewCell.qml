import QtQuick
import LumoShell

// The prompt card: the text with its placeholder, clear and dice buttons; the aspect ratios; the
// style strip (cells/StyleCollectionViewCell); "Generate".
KCell {
    id: card

    KView {
        outlet: "containerView"
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        Rectangle { anchors.fill: parent; radius: 20; color: Theme.promptBackground; border.color: Theme.promptBorder; z: -1 }
    }

    Item {
        id: prompt
        x: 32
        width: parent.width - 64
        y: 24
        height: 132
        Rectangle { anchors.fill: parent; radius: 14; color: Theme.cardBackground }
        KTextView {
            outlet: "photoTextView"
            anchors.fill: parent
            anchors.rightMargin: 40
            defaultPixelSize: 16
        }
        KLabel {
            outlet: "placeHolder"
            x: 12
            y: 10
            width: parent.width - 60
            defaultColor: Theme.placeholderText
            defaultPixelSize: 16
            wrapMode: Text.WordWrap
        }
        KButton {
            outlet: "closeButton"
            width: 32
            height: 32
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 4
        }
        KButton {
            outlet: "randomButton"
            width: 32
            height: 32
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 4
        }
    }

    KView {
        outlet: "ratioView"
        x: 32
        width: parent.width - 64
        anchors.top: prompt.bottom
        anchors.topMargin: 16
        height: 40
        KLabel {
            outlet: "ratioLabel"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            defaultPixelSize: 15
            defaultWeight: Font.DemiBold
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            KButton { outlet: "firstRatioButton"; width: 56; height: 34; defaultPixelSize: 14 }
            KButton { outlet: "seconRatioButton"; width: 56; height: 34; defaultPixelSize: 14 }
            KButton { outlet: "thirdRatioButton"; width: 56; height: 34; defaultPixelSize: 14 }
        }
    }

    KLabel {
        id: styleTitle
        outlet: "styleLabel"
        x: 32
        anchors.top: prompt.bottom
        anchors.topMargin: 72
        defaultPixelSize: 15
        defaultWeight: Font.DemiBold
    }
    KList {
        outlet: "styleCollectionView"
        x: 16
        width: parent.width - 32
        anchors.top: styleTitle.bottom
        anchors.topMargin: 0
        height: 124
    }

    KButton {
        outlet: "generateButton"
        x: 32
        width: parent.width - 64
        height: 52
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
    }
}
