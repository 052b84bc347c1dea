import QtQuick
import LumoShell
import "cells"

// One card of a KCardStack: the top card follows the finger and, let go far or fast enough to a
// side, flies off that way before the kit hears of the swipe; let go near the middle it springs
// back. A card swiped from code flies off the same way.
Item {
    id: cardItem
    required property QtObject card
    required property int cardIndex
    required property int position
    required property string leaving
    property Item stack

    objectName: String(cardIndex)
    width: stack ? stack.width : 0
    height: stack ? stack.height : 0
    z: leaving !== "" ? 1000 : 100 - position
    visible: leaving !== "" || position < 3
    readonly property bool onTop: position === 0 && leaving === ""
    property bool flying: false
    property real depth: Math.max(0, position)
    scale: 1 - 0.04 * depth
    transform: Translate { y: cardItem.depth * 12 }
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

    MouseArea {
        id: drag
        anchors.fill: parent
        enabled: cardItem.onTop && !cardItem.flying
        drag.target: cardItem
        drag.threshold: 4
        property real lastX: 0
        property real lastTime: 0
        property real speed: 0 // points per second along x
        onPressed: { springBack.stop(); lastX = cardItem.x; lastTime = Date.now(); speed = 0 }
        onPositionChanged: {
            var now = Date.now()
            if (now > lastTime) speed = (cardItem.x - lastX) / (now - lastTime) * 1000
            lastX = cardItem.x
            lastTime = now
        }
        onReleased: {
            var threshold = cardItem.stack ? cardItem.stack.swipeThreshold : cardItem.width / 3
            if (Math.abs(cardItem.x) > threshold || Math.abs(speed) > 900 && Math.abs(cardItem.x) > 20)
                cardItem.fly((Math.abs(cardItem.x) > threshold ? cardItem.x : speed) < 0 ? "left" : "right", true)
            else
                springBack.start()
        }
    }
}
