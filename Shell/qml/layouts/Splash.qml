import QtQuick
import ".."

// The launch screen: the application's picture fading in.
Item {
    property var page
    readonly property var o: page && page.outlets ? page.outlets : ({})
    LaunchPicture {
        anchors.fill: parent
        opacity: o.appImage && o.appImage.alpha !== undefined ? o.appImage.alpha : 1
        Behavior on opacity { NumberAnimation { duration: 2000 } }
    }
}
