import QtQuick

// A kit Label: text, colour, face and size from its snapshot `v`.
Text {
    property var v
    visible: !!v && !v.hidden
    opacity: v && v.alpha !== undefined ? v.alpha : 1
    text: v && v.text ? v.text : ""
    color: v && v.textColor ? v.textColor : "white"
    font.family: v && v.fontName ? bridge.fontFamily(v.fontName) : "Inter"
    font.pixelSize: v && v.fontSize ? v.fontSize : 17
    wrapMode: Text.Wrap
    horizontalAlignment: v && v.alignment === 1 ? Text.AlignHCenter : (v && v.alignment === 2 ? Text.AlignRight : Text.AlignLeft)
}
