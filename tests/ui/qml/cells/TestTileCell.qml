import QtQuick
import "qrc:/qml"

KCell {
    KLabel { outlet: "label"; anchors.centerIn: parent }
}
