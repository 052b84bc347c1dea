import QtQuick
import LumoShell

ScreenLayout {
    KLabel { id: header; outlet: "headerLabel"; x: 20; y: 50; width: 350; height: 40 }
    KList { outlet: "rows"; anchors.top: header.bottom; anchors.bottom: parent.bottom; width: parent.width }
}
