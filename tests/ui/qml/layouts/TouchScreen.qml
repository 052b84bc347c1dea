import QtQuick
import LumoShell

ScreenLayout {
    KView {
        outlet: "container"
        x: 20; y: 100; width: 300; height: 200
        KButton { outlet: "container/button"; x: 50; y: 50; width: 200; height: 60 }
    }
}
