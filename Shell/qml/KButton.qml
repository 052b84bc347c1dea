import QtQuick

// A kit Button: title, optional standard gradient beneath it, a spinner placed inside it, and taps.
Rectangle {
    id: button
    property var v
    property string pageId
    property string outlet
    property color fallbackColor: "#2C2C2E"
    readonly property var gradientLayer: v && v.gradients && v.gradients.length > 0 ? v.gradients[0] : null
    readonly property var spinner: v && v.children && v.children.activityIndicator ? v.children.activityIndicator : null

    visible: !!v && !v.hidden

    // The colour a fraction `t` of the way from "#AARRGGBB" `a` to `b`.
    function mix(a, b, t) {
        function part(c, i) { return parseInt(c.substr(1 + 2 * i, 2), 16) / 255 }
        return Qt.rgba(part(a, 1) + (part(b, 1) - part(a, 1)) * t, part(a, 2) + (part(b, 2) - part(a, 2)) * t,
                       part(a, 3) + (part(b, 3) - part(a, 3)) * t, part(a, 0) + (part(b, 0) - part(a, 0)) * t)
    }
    opacity: (v && v.alpha !== undefined ? v.alpha : 1) * (v && v.enabled === false ? 0.5 : 1)
    radius: gradientLayer ? gradientLayer.cornerRadius : (v && v.cornerRadius ? v.cornerRadius : 0)
    color: v && v.backgroundColor ? v.backgroundColor : (gradientLayer ? "transparent" : fallbackColor)
    border.width: v && v.borderWidth ? v.borderWidth : 0
    border.color: v && v.borderColor ? v.borderColor : "transparent"

    // Locations 0 and 2 stretch the second colour past the right edge, as the kit gradient does.
    Rectangle {
        anchors.fill: parent
        visible: !!button.gradientLayer
        radius: button.radius
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: button.gradientLayer ? button.gradientLayer.colors[0] : "transparent" }
            GradientStop {
                position: 1.0
                color: button.gradientLayer
                       ? button.mix(button.gradientLayer.colors[0], button.gradientLayer.colors[1],
                                    1.0 / Math.max(1.0, button.gradientLayer.locations[1]))
                       : "transparent"
            }
        }
    }

    Text {
        anchors.centerIn: parent
        visible: !button.spinner || button.spinner.hidden
        text: button.v && button.v.title ? button.v.title : ""
        color: button.v && button.v.titleColor ? button.v.titleColor : "white"
        font.family: button.v && button.v.fontName ? bridge.fontFamily(button.v.fontName) : "Inter"
        font.pixelSize: button.v && button.v.fontSize ? button.v.fontSize : 17
        font.weight: Font.DemiBold
    }
    Spinner {
        anchors.centerIn: parent
        running: !!button.spinner && !button.spinner.hidden
        visible: running
        tint: button.spinner && button.spinner.color ? button.spinner.color : "white"
    }
    MouseArea {
        anchors.fill: parent
        enabled: !!button.v && button.v.enabled !== false
        onClicked: bridge.tap(button.pageId, button.outlet)
    }
}
