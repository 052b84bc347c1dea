import QtQuick
import LumoShell

// The feedback form: the title with the close button, the subjects and the comment
// (cells/FeedbackOptionCell.qml, cells/CommentTableViewCell.qml) under their section headers, and
// Submit at the bottom. The whole page moves up by what the screen says while a keyboard shows.
ScreenLayout {
    id: screen

    KConstraint {
        id: pageTop
        outlet: "pageTopConstraint"
    }

    Item {
        id: page
        width: parent.width
        height: parent.height
        y: pageTop.constant

        Item {
            id: bar
            width: parent.width
            height: 56
            anchors.top: parent.top
            anchors.topMargin: 12
            KLabel {
                outlet: "lblTitle"
                anchors.centerIn: parent
                defaultPixelSize: 15
                defaultWeight: Font.Bold
            }
            KButton {
                outlet: "btnClose"
                width: 44
                height: 44
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        KList {
            outlet: "tblList"
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: submit.top
            anchors.bottomMargin: 12
            header: Component {
                KCell {
                    KLabel {
                        outlet: "headerLabel"
                        x: 32
                        width: 150
                        height: 40
                        defaultPixelSize: 17
                        defaultWeight: Font.DemiBold
                    }
                }
            }
        }

        KButton {
            id: submit
            outlet: "btnSubmit"
            width: parent.width - 40
            height: 56
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 34
        }
    }
}
