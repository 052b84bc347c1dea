import QtQuick
import LumoShell

// A cell (or header) without a file of its own: the texts of its parts, one under the other.
KCell {
    id: cell
    Column {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 4
        clip: true
        Repeater {
            model: cell.cell ? cell.cell.partNames : []
            delegate: KLabel {
                required property string modelData
                outlet: modelData
                width: parent.width
                visible: !!view && view.present && p.hidden !== true && text.length > 0
            }
        }
    }
}
