import QtQuick

// A kit ImageView: a bundled picture, a file or an address, with its placeholder and fade.
Item {
    id: holder
    property var v
    property int fillMode: Image.PreserveAspectCrop
    readonly property string source: v && v.resolved ? v.resolved : ""
    visible: !!v && !v.hidden
    opacity: v && v.alpha !== undefined ? v.alpha : 1
    Behavior on opacity { NumberAnimation { duration: 2000 } }

    function url(path) {
        if (!path) return ""
        return path.indexOf("://") > 0 ? path : "file://" + path
    }
    Image {
        anchors.fill: parent
        visible: picture.status !== Image.Ready && !!holder.v && !!holder.v.placeholder
        source: holder.url(holder.v ? holder.v.placeholder : "")
        fillMode: holder.fillMode
        asynchronous: true
    }
    Image {
        id: picture
        anchors.fill: parent
        source: holder.url(holder.source)
        fillMode: holder.fillMode
        asynchronous: true
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity { enabled: !!holder.v && !!holder.v.fade; NumberAnimation { duration: 300 } }
    }
}
