import QtQuick
import LumoShell

ScreenLayout {
    KList { outlet: "list"; anchors.fill: parent }
}
