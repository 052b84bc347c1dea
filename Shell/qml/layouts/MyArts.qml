import QtQuick
import LumoShell

// My Arts: the title and settings, the two segment buttons, and the list of creations over the
// empty state.
ScreenLayout {
    id: screen

    // The empty state lies beneath everything else; the screen hides it when the list has rows.
    KView {
        id: empty
        outlet: "noPromtsView"
        anchors.fill: parent
        KView { outlet: "noPromtsView/parentView"; anchors.fill: parent }
        KLabel {
            id: emptyTitle
            outlet: "noPromtsView/titleLabel"
            width: 300; height: 30
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height / 2
            verticalAlignment: Text.AlignVCenter
        }
        KLabel {
            outlet: "noPromtsView/descLabel"
            width: 300; height: 22
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: emptyTitle.bottom
            anchors.topMargin: 8
            verticalAlignment: Text.AlignVCenter
        }
    }

    KLabel {
        id: title
        outlet: "titleLabel"
        anchors.left: parent.left; anchors.leftMargin: 20
        anchors.top: parent.top; anchors.topMargin: 56
        defaultPixelSize: 28
        defaultWeight: Font.Bold
    }
    KButton {
        outlet: "settingsButton"
        width: 40; height: 40
        anchors.right: parent.right; anchors.rightMargin: 16
        anchors.verticalCenter: title.verticalCenter
        imageSize: 24
    }

    KView {
        id: segments
        outlet: "buttonStackView"
        anchors.top: title.bottom; anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 40; height: 44
        Row {
            anchors.fill: parent
            anchors.margins: 4
            spacing: 4
            KButton {
                outlet: "photoButton"
                width: (parent.width - parent.spacing) / 2; height: parent.height
                defaultPixelSize: 16
                defaultWeight: Font.DemiBold
            }
            KButton {
                outlet: "videoButton"
                width: (parent.width - parent.spacing) / 2; height: parent.height
                defaultPixelSize: 16
                defaultWeight: Font.DemiBold
            }
        }
    }

    KList {
        outlet: "myArtsTableView"
        anchors.top: segments.bottom; anchors.topMargin: 12
        anchors.left: parent.left; anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
