import QtQuick
import LumoShell

// A screen without a layout of its own: its title, then its labels, buttons, text fields and
// pictures one under the other, so it can be seen and used before it has its real layout.
ScreenLayout {
    id: screen
    readonly property var parts: page ? page.root.partNames : []

    Flickable {
        anchors.fill: parent
        anchors.topMargin: 54
        contentHeight: column.height + 40
        clip: true
        Column {
            id: column
            x: 20
            width: parent.width - 40
            spacing: 12
            Text {
                text: screen.page ? (screen.page.title || screen.page.className) : ""
                color: Theme.foreground
                font.pixelSize: 22
                font.weight: Font.Bold
            }
            // The linter follows ids into delegates only in files whose components are bound (pragma
            // ComponentBehavior: Bound), and this version of Qt's Loader cannot make bound ones.
            // qmllint disable unqualified
            Repeater {
                model: screen.parts
                delegate: Loader {
                    id: entry
                    required property string modelData
                    readonly property KitView part: screen.page ? screen.page.optionalOutlet(modelData) : null
                    readonly property string kind: part ? part.kind : ""
                    width: column.width
                    sourceComponent: kind === "Label" ? label : kind === "Button" ? button
                                   : kind === "TextView" ? field : kind === "ImageView" ? picture : null
                    Component { id: label; KLabel { outlet: entry.modelData; wrapMode: Text.Wrap } }
                    Component { id: button; KButton { outlet: entry.modelData; height: 48; defaultTitleColor: Theme.action } }
                    Component { id: field; KTextView { outlet: entry.modelData; height: 80 } }
                    Component { id: picture; KImage { outlet: entry.modelData; height: 140; defaultFillMode: Image.PreserveAspectFit } }
                }
            }
            // qmllint enable unqualified
        }
    }
}
