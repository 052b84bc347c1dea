import QtQuick
import "qrc:/qml"

KCell {
    KLabel { outlet: "label"; anchors.fill: parent; anchors.leftMargin: 16 }
}
