import QtQuick
import LumoShell

// A tab whose feature has no screen yet: the tab's title only, nothing that pretends to work.
ScreenLayout {
    id: screen
    Text {
        objectName: "emptyTabTitle"
        anchors.centerIn: parent
        text: screen.page ? screen.page.tabTitle : ""
        color: Theme.tertiaryText
        font.pixelSize: 28
        font.weight: Font.Bold
    }
}
