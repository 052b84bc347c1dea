import QtQuick
import LumoShell

ScreenLayout {
    KImage { outlet: "picture"; x: 20; y: 60; width: 160; height: 160 }
    KVideo { outlet: "video"; x: 200; y: 60; width: 160; height: 160 }
}
