import QtQuick
import LumoShell

ScreenLayout {
    KTextView { outlet: "field"; x: 20; y: 100; width: 350; height: 120 }
    KLabel { outlet: "countLabel"; x: 20; y: 240; width: 350; height: 30 }
}
