import QtQuick
import LumoShell

// "What's wrong with that photo?": a card at the bottom that rises above the keyboard, with its
// mark, the title, the text area and its placeholder, and Submit; Close at the top.
ScreenLayout {
    id: screen

    KConstraint { id: bottom; outlet: "containerViewConstant" }

    KButton {
        outlet: "closeButton"
        width: 44
        height: 44
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
    }
    KView {
        outlet: "containerView"
        width: parent.width
        height: 440
        anchors.bottom: parent.bottom
        anchors.bottomMargin: -bottom.constant
        Rectangle {
            anchors.fill: parent
            z: -1
            radius: 24
            color: Theme.cardBackground
        }
        KImage {
            id: mark
            outlet: "topImage"
            width: 44
            height: 44
            anchors.top: parent.top
            anchors.topMargin: 28
            anchors.horizontalCenter: parent.horizontalCenter
            defaultFillMode: Image.PreserveAspectFit
        }
        KLabel {
            id: title
            outlet: "titleLabel"
            anchors.top: mark.bottom
            anchors.topMargin: 16
            width: parent.width - 40
            anchors.horizontalCenter: parent.horizontalCenter
            defaultAlignment: Text.AlignHCenter
            defaultPixelSize: 24
            defaultWeight: Font.Bold
            wrapMode: Text.Wrap
        }
        Rectangle {
            id: field
            anchors.top: title.bottom
            anchors.topMargin: 20
            width: parent.width - 40
            height: 140
            anchors.horizontalCenter: parent.horizontalCenter
            radius: 14
            color: Theme.raisedBackground
            KTextView {
                outlet: "feedBackTextView"
                anchors.fill: parent
            }
            KLabel {
                outlet: "placeHolder"
                x: 16
                y: 16
                defaultColor: Theme.placeholderText
                defaultPixelSize: 17
            }
        }
        KButton {
            outlet: "submitButton"
            width: parent.width - 40
            height: 56
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 34
        }
    }
}
