import QtQuick
import LumoShell

// The root of every screen layout (layouts/<LayoutName>.qml). The shell sets `page`, the screen;
// K components inside find their outlets in it by name. The screen's own root view gives the
// background colour, and its tap gesture when it has one.
TapObserver {
    id: layout
    property KitScreen page
    readonly property bool isKitScope: true
    readonly property QtObject kitScope: page
    // The screen's root view (background, tap gesture).
    readonly property KitView rootView: page ? page.root : null
    readonly property var rootProps: rootView ? rootView.props : ({})

    watching: !!rootProps.tapGesture
    onTapped: if (rootView) rootView.tap()

    KBackground { anchors.fill: parent; p: layout.rootProps; z: -1 }
}
