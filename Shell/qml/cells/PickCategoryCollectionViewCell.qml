import QtQuick
import LumoShell

// One model image; the picked one wears the border the cell is given, drawn over the picture.
KCell {
    id: tile
    KImage {
        outlet: "modelImage"
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        radius: tile.cellProps.cornerRadius || 0
        border.width: tile.cellProps.borderWidth || 0
        border.color: tile.cellProps.borderColor || "transparent"
    }
}
