import QtQuick
import LumoShell

ScreenLayout {
    KLabel { id: title; outlet: "titleLabel"; x: 20; y: 60; width: 350; height: 40 }
    KImage { outlet: "picture"; anchors.top: title.bottom; x: 20; width: 350; height: 350 }
    KButton { outlet: "doneButton"; anchors.bottom: parent.bottom; anchors.bottomMargin: 40; x: 20; width: 350; height: 56 }
    KList { outlet: "list"; y: 520; width: parent.width; height: 200 }
}
