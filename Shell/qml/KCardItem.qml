import QtQuick
import LumoShell
import "cells"

// One card of a KCardStack: the top card follows the finger and, let go far or fast enough to a
// side, flies off that way before the kit hears of the swipe; let go near the middle it springs
// back. A card swiped from code flies off the same way.
Item {
    id: cardItem
    required property KitView card
    required property int cardIndex
    required property int position
    required property string leaving
    // The KCardStack it belongs to (untyped: the stack is made of these, and types may not go round).
    property var stack

    objectName: String(cardIndex)
    width: stack ? stack.width : 0
    height: stack ? stack.height : 0
    z: leaving !== "" ? 1000 : 100 - position
    visible: leaving !== "" || position < 3
    readonly property bool onTop: position === 0 && leaving === ""
    property bool flying: false
    property real depth: Math.max(0, position)
    // The cards beneath peek out under the top one, a little smaller each.
    scale: 1 - 0.04 * depth
    transform: Translate { y: cardItem.depth * (cardItem.height * 0.02 + 12) }
    rotation: width > 0 ? x / width * 14 : 0
    Behavior on depth { NumberAnimation { duration: 200 } }

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: cardItem.stack && cardItem.stack.card ? cardItem.stack.card : plainCard
        onLoaded: item.cell = cardItem.card
    }

    Component { id: plainCard; GenericCell {} }

    // Flies off to `direction`; `byUser` tells the kit of the swipe once the card has gone.
    function fly(direction, byUser) {
        if (flying) return
        flying = true
        flight.byUser = byUser
        flight.direction = direction
        flight.to = (direction === "left" ? -1.6 : 1.6) * width
        flight.start()
    }
    NumberAnimation {
        id: flight
        property bool byUser: false
        property string direction: "left"
        target: cardItem
        property: "x"
        duration: 260
        easing.type: Easing.InQuad
        onFinished: {
            if (!cardItem.stack || !cardItem.stack.cardModel) return
            if (byUser) cardItem.stack.cardModel.swipe(direction)
            else cardItem.stack.cardModel.finishLeaving(cardItem.cardIndex)
        }
    }
    NumberAnimation { id: springBack; target: cardItem; properties: "x,y"; to: 0; duration: 200; easing.type: Easing.OutBack }
    onLeavingChanged: if (leaving !== "") fly(leaving, false)

    // The finger's speed comes from the events' own times, as the platform stamps them.
    DragHandler {
        id: drag
        enabled: cardItem.onTop && !cardItem.flying
        target: cardItem
        dragThreshold: 4
        // Never takes a touch another control holds (a sheet or alert over the cards).
        grabPermissions: PointerHandler.TakeOverForbidden
        property real speed: 0 // points per second along x, while dragging
        onCentroidChanged: if (active) speed = centroid.velocity.x
        onActiveChanged: {
            if (active) {
                springBack.stop()
                return
            }
            var threshold = cardItem.stack ? cardItem.stack.swipeThreshold : cardItem.width / 3
            var far = Math.abs(cardItem.x) > threshold
            var flung = Math.abs(speed) > 900 && Math.abs(cardItem.x) > 20
            if (far || flung)
                cardItem.fly((far ? cardItem.x : speed) < 0 ? "left" : "right", true)
            else
                springBack.start()
        }
    }
}
