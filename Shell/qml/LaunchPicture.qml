import QtQuick
import LumoShell

// The application's picture on black: the launch screen's look, drawn without any screen behind it.
Item {
    Rectangle {
        id: mark
        width: 112; height: 112; radius: 28
        anchors.centerIn: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Theme.launchGradientStart }
            GradientStop { position: 1.0; color: Theme.launchGradientEnd }
        }
        Text {
            anchors.centerIn: parent
            text: "L"
            color: Theme.foreground
            font.pixelSize: 64
            font.weight: Font.Bold
        }
    }
    Text {
        anchors.top: mark.bottom
        anchors.topMargin: 18
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Lumo"
        color: Theme.foreground
        font.pixelSize: 30
        font.weight: Font.Bold
    }
}
