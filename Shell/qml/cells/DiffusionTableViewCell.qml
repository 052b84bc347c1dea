import QtQuick
import LumoShell

// The row of diffusion families: one horizontal strip (cells/DiffusionCollectionViewCell).
KCell {
    KList { outlet: "diffusionCollectionView"; anchors.fill: parent }
}
