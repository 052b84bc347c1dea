import QtQuick
import ".."

// First-run pages: a picture, a title and a description per page, and the continue button.
Item {
    id: screen
    property var page
    readonly property var o: page && page.outlets ? page.outlets : ({})
    readonly property var pages: o.collectionView && o.collectionView.items ? o.collectionView.items[0] : []
    readonly property int current: o.collectionView && o.collectionView.scrollTo ? o.collectionView.scrollTo.item : 0

    ListView {
        id: pager
        anchors.fill: parent
        anchors.bottomMargin: 120
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        interactive: false
        model: screen.pages
        currentIndex: screen.current
        highlightMoveDuration: 300
        delegate: Item {
            width: pager.width
            height: pager.height
            KImage {
                id: picture
                v: modelData.children ? modelData.children.image : null
                width: parent.width
                height: parent.height * 0.68
            }
            Rectangle {
                anchors.bottom: picture.bottom
                width: parent.width; height: 160
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: "black" }
                }
            }
            Column {
                anchors.top: picture.bottom
                anchors.topMargin: 8
                width: parent.width - 48
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                KLabel {
                    v: modelData.children ? modelData.children.titleLabel : null
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 28
                    font.weight: Font.Bold
                }
                KLabel {
                    v: modelData.children ? modelData.children.descLabel : null
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    color: "#B0B0B8"
                    font.pixelSize: 16
                }
            }
        }
    }

    Row {
        anchors.bottom: button.top
        anchors.bottomMargin: 20
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        Repeater {
            model: screen.pages.length
            Rectangle {
                width: index === screen.current ? 22 : 8; height: 8; radius: 4
                color: index === screen.current ? "white" : "#55FFFFFF"
            }
        }
    }

    KButton {
        id: button
        v: screen.o.continueButton
        pageId: screen.page ? screen.page.id : ""
        outlet: "continueButton"
        width: parent.width - 48
        height: 56
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
    }
}
