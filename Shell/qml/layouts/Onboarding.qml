pragma ComponentBehavior: Bound

import QtQuick
import LumoShell

// First-run pages (cells/OnboardingCollectionViewCell.qml) paged by the screen, a dot per page, and
// the continue button.
ScreenLayout {
    id: screen

    KList {
        id: pager
        outlet: "collectionView"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: dots.top
        anchors.bottomMargin: 20
        interactive: false
    }

    Row {
        id: dots
        anchors.bottom: button.top
        anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        readonly property int current: pager.width > 0 ? Math.round(pager.contentX / pager.width) : 0
        Repeater {
            model: pager.listModel ? pager.listModel.itemCount : 0
            Rectangle {
                required property int index
                width: index === dots.current ? 22 : 8
                height: 8
                radius: 4
                color: index === dots.current ? Theme.foreground : Theme.pageDot
                Behavior on width { NumberAnimation { duration: 200 } }
            }
        }
    }

    KButton {
        id: button
        outlet: "continueButton"
        width: parent.width - 48
        height: 56
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
    }
}
