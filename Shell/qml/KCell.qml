import QtQuick
import LumoShell

// The root of every cell file (cells/<ReuseIdentifier>.qml), of section headers and of cards. The
// list sets `cell`, the kit cell of the row; K components inside find the cell's parts by name.
// `selected` follows the kit's selection of the row.
Item {
    id: cellRoot
    property KitView cell
    readonly property bool isKitScope: true
    readonly property QtObject kitScope: cell
    readonly property var cellProps: cell ? cell.props : ({})
    readonly property bool selected: cellProps.selected === true

    onWidthChanged: if (cell && cell.present) cell.reportSize(width, height)
    onHeightChanged: if (cell && cell.present) cell.reportSize(width, height)
    onCellChanged: if (cell && cell.present) cell.reportSize(width, height)

    KBackground { anchors.fill: parent; p: cellRoot.cellProps; z: -1 }
    KTap { view: cellRoot.cell; gesture: cellRoot.cellProps.tapGesture }
}
