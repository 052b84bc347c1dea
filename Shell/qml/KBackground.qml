pragma ComponentBehavior: Bound

import QtQuick
import "Kit.js" as Kit

// What lies beneath a view's content: its background colour, rounded corners (all, or the corners
// of a corner mask), border and its first gradient layer. K components put one behind their content.
Item {
    id: background
    property var p: ({})

    readonly property var mask: p.mask ? p.mask : null
    readonly property real radius: mask ? mask.radius : Kit.pick(p.cornerRadius, 0)
    readonly property var gradientLayer: p.gradients && p.gradients.length > 0 ? p.gradients[0] : null
    readonly property var stops: gradientLayer ? Kit.gradientStops(gradientLayer) : []
    readonly property bool horizontal: !gradientLayer || Math.abs(Kit.pick(gradientLayer.endX, 1) - Kit.pick(gradientLayer.startX, 0))
                                                 >= Math.abs(Kit.pick(gradientLayer.endY, 0) - Kit.pick(gradientLayer.startY, 0))
    readonly property color fillColor: Kit.pick(p.backgroundColor, "transparent")

    Rectangle {
        id: fill
        anchors.fill: parent
        color: background.fillColor
        radius: background.radius
        border.width: Kit.pick(background.p.borderWidth, 0)
        border.color: Kit.pick(background.p.borderColor, "transparent")
    }

    // A corner mask rounds only its corners: the others are squared off again.
    Repeater {
        model: background.mask && background.radius > 0 && background.fillColor.a > 0 ? 4 : 0
        Rectangle {
            required property int index
            readonly property int bit: [1, 2, 4, 8][index]
            visible: (background.mask.corners & bit) === 0
            width: background.radius
            height: background.radius
            x: index % 2 === 0 ? 0 : background.width - width
            y: index < 2 ? 0 : background.height - height
            color: background.fillColor
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: !!background.gradientLayer
        radius: background.gradientLayer ? Kit.pick(background.gradientLayer.cornerRadius, background.radius) : 0
        gradient: Gradient {
            orientation: background.horizontal ? Gradient.Horizontal : Gradient.Vertical
            GradientStop {
                position: 0
                color: background.stops.length > 0 ? background.stops[0].color : "transparent"
            }
            GradientStop {
                position: background.stops.length > 2 ? background.stops[1].position : 0.5
                color: background.stops.length > 2 ? background.stops[1].color
                     : background.stops.length > 1 ? Kit.mix(background.stops[0].color, background.stops[1].color, 0.5)
                     : "transparent"
            }
            GradientStop {
                position: 1
                color: background.stops.length > 0 ? background.stops[background.stops.length - 1].color : "transparent"
            }
        }
    }
}
