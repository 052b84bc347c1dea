import QtQuick
import LumoShell

// One row of a KList: an item's cell (its file in cells/, by the cell's reuse identifier) or a
// section header, placed where the kit's layout puts it. A touch on the row that no control of the
// cell takes selects the item. Its objectName is the item ("3"), or section and item ("1.3") past
// the first section, or "header/<section>", so journeys can name "<list>/<row>/<part>".
Item {
    id: row
    required property KitView cell
    required property string kind
    required property int section
    required property int item
    required property real cellX
    required property real cellY
    required property real cellWidth
    required property real cellHeight
    required property string reuseIdentifier
    // The KList it belongs to (untyped: the list is made of these, and types may not go round).
    property var list

    x: cellX
    y: cellY
    width: cellWidth
    height: cellHeight
    objectName: kind === "header" ? "header/" + section : (section > 0 ? section + "." + item : String(item))
    readonly property url cellSource: kind === "header" ? "" : Bridge.cellUrl(reuseIdentifier)
    onCellSourceChanged: load()
    Component.onCompleted: load()

    function load() {
        if (kind === "header" && list && list.header) {
            loader.sourceComponent = list.header
        } else {
            loader.setSource(kind === "header" ? Bridge.cellUrl("") : cellSource, { "cell": row.cell })
        }
    }

    MouseArea {
        anchors.fill: parent
        enabled: row.kind === "cell" && !!row.list
        onClicked: row.list.select(row.section, row.item)
    }
    Loader {
        id: loader
        anchors.fill: parent
        onLoaded: if ((item as KCell).cell !== row.cell) (item as KCell).cell = row.cell
    }
    Rectangle {
        visible: !!row.list && row.list.separators && row.kind === "cell" && !row.list.horizontal
        anchors.bottom: parent.bottom
        x: 16
        width: parent.width - 16
        height: 1
        color: row.list ? row.list.separatorColor : "transparent"
    }
}
