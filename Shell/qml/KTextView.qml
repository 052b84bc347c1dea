import QtQuick
import LumoShell
import "Kit.js" as Kit

// A kit TextView: an editable text area (or, with `singleLine`, a one-line field) with its
// placeholder. Every change goes to the kit as it is typed; focus in and out are the kit's begin
// and end of editing. Text the kit sets (or refuses) is put in without rebuilding anything, so the
// field keeps its focus and cursor. A text view the kit makes not editable shows its text, cut to
// "maximumNumberOfLines" when set.
Item {
    id: root
    property string outlet
    property bool optional: false
    readonly property KitView view: Kit.viewOf(parent, outlet, optional)
    readonly property var p: view ? view.props : ({})

    property bool singleLine: false
    property color defaultColor: Theme.foreground
    property color placeholderColor: Theme.placeholderText
    property real defaultPixelSize: 17
    property string defaultFamily: "Inter"
    // Space between the frame and the text when the kit sets none.
    property real defaultInset: singleLine ? 0 : 8
    readonly property real inset: Kit.pick(p.contentInset, defaultInset)
    readonly property bool editable: p.editable !== false
    readonly property alias editor: edit
    readonly property alias text: edit.text
    readonly property alias cursorPosition: edit.cursorPosition

    objectName: outlet
    visible: !!view && view.present && p.hidden !== true
    opacity: Kit.pick(p.alpha, 1)
    enabled: Kit.takesTouches(p)
    Behavior on opacity {
        enabled: Kit.pick(root.p.alphaAnimationDuration, 0) > 0
        NumberAnimation { duration: Kit.pick(root.p.alphaAnimationDuration, 0) * 1000 }
    }
    clip: true
    onWidthChanged: Kit.report(root)
    onHeightChanged: Kit.report(root)
    onViewChanged: { Kit.report(root); takeFromKit() }
    onPChanged: takeFromKit()

    // Puts the kit's text and focus into the field when they differ from what it shows.
    property bool applying: false
    function takeFromKit() {
        var wanted = Kit.pick(p.text, "")
        if (edit.text !== wanted) {
            var cursor = edit.cursorPosition
            applying = true
            edit.text = wanted
            applying = false
            edit.cursorPosition = Math.min(cursor, wanted.length)
        }
        if (p.focused === false && edit.activeFocus)
            edit.focus = false
        else if (p.focused === true && !edit.activeFocus && editable)
            edit.forceActiveFocus()
    }

    KBackground { anchors.fill: parent; p: root.p }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.margins: root.inset
        visible: root.editable || Kit.pick(root.p.maximumNumberOfLines, 0) === 0
        contentWidth: width
        contentHeight: edit.contentHeight
        interactive: !root.singleLine && contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        TextEdit {
            id: edit
            objectName: root.outlet + "/editor"
            width: scroller.width
            height: root.singleLine ? scroller.height : Math.max(scroller.height, contentHeight)
            verticalAlignment: root.singleLine ? TextEdit.AlignVCenter : TextEdit.AlignTop
            readOnly: !root.editable
            selectByMouse: true
            wrapMode: root.singleLine ? TextEdit.NoWrap : TextEdit.Wrap
            color: Kit.pick(root.p.textColor, root.defaultColor)
            selectionColor: Theme.textSelection
            font.family: root.p.fontName ? (Bridge.fontFamily(root.p.fontName) || root.defaultFamily) : root.defaultFamily
            font.pixelSize: Kit.pick(root.p.fontSize, root.defaultPixelSize)
            font.weight: root.p.fontName ? Bridge.fontWeight(root.p.fontName) : Font.Normal
            horizontalAlignment: root.p.alignment === "center" ? TextEdit.AlignHCenter
                               : root.p.alignment === "right" ? TextEdit.AlignRight : TextEdit.AlignLeft
            Keys.onReturnPressed: (event) => {
                if (root.singleLine) { edit.focus = false; event.accepted = true }
                else event.accepted = false
            }
            Keys.onEnterPressed: (event) => {
                if (root.singleLine) { edit.focus = false; event.accepted = true }
                else event.accepted = false
            }
            onTextChanged: {
                if (root.applying || !root.view) return
                if (root.singleLine && text.indexOf("\n") >= 0) { text = text.replace(/\n/g, ""); return }
                if (text !== Kit.pick(root.p.text, "")) root.view.setText(text)
            }
            onActiveFocusChanged: {
                if (!root.view) return
                if (activeFocus) root.view.beginEditing()
                else root.view.endEditing()
            }
            onCursorRectangleChanged: {
                // Keep the cursor in sight while typing past the bottom.
                if (cursorRectangle.y < scroller.contentY) scroller.contentY = cursorRectangle.y
                else if (cursorRectangle.y + cursorRectangle.height > scroller.contentY + scroller.height)
                    scroller.contentY = cursorRectangle.y + cursorRectangle.height - scroller.height
            }
        }
    }

    // A text view that cannot be edited and has a line limit shows its text cut with an ellipsis.
    Text {
        anchors.fill: parent
        anchors.margins: root.inset
        visible: !scroller.visible
        text: edit.text
        color: edit.color
        font: edit.font
        wrapMode: Text.Wrap
        maximumLineCount: Math.max(1, Kit.pick(root.p.maximumNumberOfLines, 1))
        elide: Text.ElideRight
        horizontalAlignment: edit.horizontalAlignment
    }

    Text {
        anchors.fill: scroller
        visible: edit.text.length === 0 && !!root.p.placeholder
        text: Kit.pick(root.p.placeholder, "")
        color: root.placeholderColor
        font: edit.font
        wrapMode: root.singleLine ? Text.NoWrap : Text.Wrap
        verticalAlignment: root.singleLine ? Text.AlignVCenter : Text.AlignTop
        horizontalAlignment: edit.horizontalAlignment
    }

    // A touch on the frame outside the text still starts editing.
    MouseArea {
        anchors.fill: parent
        z: -1
        enabled: root.editable
        onClicked: edit.forceActiveFocus()
    }
    KTap { view: root.view; gesture: root.p.tapGesture }
}
