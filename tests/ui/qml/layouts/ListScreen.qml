import QtQuick
import "qrc:/qml"

ScreenLayout {
    KList { outlet: "list"; anchors.fill: parent }
}
