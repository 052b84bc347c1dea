import QtQuick
import ".."

// A tab whose feature has no screen yet: the tab's title only, nothing that pretends to work.
ScreenLayout {
    id: screen
    Text {
        objectName: "emptyTabTitle"
        anchors.centerIn: parent
        text: screen.page ? screen.page.tabTitle : ""
        color: "#99FFFFFF"
        font.pixelSize: 28
        font.weight: Font.Bold
    }
}
