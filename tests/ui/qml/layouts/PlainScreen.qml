import QtQuick
import LumoShell

ScreenLayout {
    KLabel { outlet: "titleLabel"; x: 20; y: 60; width: 300; height: 40 }
}
