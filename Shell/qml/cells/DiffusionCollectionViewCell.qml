import QtQuick
import ".."

// One diffusion family: its name on a pill whose cover shows the choice.
KCell {
    Rectangle { anchors.fill: parent; radius: height / 2; color: "#1C1C1E"; z: -2 }
    KView { outlet: "coverView"; anchors.fill: parent }
    KLabel {
        outlet: "diffusionLabel"
        anchors.centerIn: parent
        defaultPixelSize: 14
        defaultWeight: Font.DemiBold
    }
}
