import QtQuick
import LumoShell

// A kit tap gesture on a leaf view (label, picture, button face): taps on it go to the view.
MouseArea {
    property KitView view
    property var gesture
    anchors.fill: parent
    z: 1000
    visible: !!gesture
    enabled: !!gesture && !!view
    onClicked: view.tap()
}
