import QtQuick
import LumoShell

// One diffusion family: its name on a pill whose cover shows the choice.
KCell {
    Rectangle { anchors.fill: parent; radius: height / 2; color: Theme.cardBackground; z: -2 }
    KView { outlet: "coverView"; anchors.fill: parent }
    KLabel {
        outlet: "diffusionLabel"
        anchors.centerIn: parent
        defaultPixelSize: 14
        defaultWeight: Font.DemiBold
    }
}
