import QtQuick
import QtQml.Models
import QtMultimedia
import LumoShell
import "Kit.js" as Kit

// A kit VideoView: plays its "source" (a file or an address) while the kit says "playing" and the
// view is shown, muted unless the kit says otherwise, looping when "loops"; each time it comes to
// the end the kit hears of it (the end-of-item notification). "gravity" picks fill or fit.
// Nothing of the media stack is made while the view has no source.
Item {
    id: root
    property string outlet
    property bool optional: false
    readonly property QtObject view: Kit.viewOf(parent, outlet, optional)
    readonly property var p: view ? view.props : ({})
    readonly property bool shouldPlay: visible && p.playing === true && !!p.source

    objectName: outlet
    visible: !!view && view.present && p.hidden !== true
    opacity: Kit.pick(p.alpha, 1)
    clip: true
    onWidthChanged: Kit.report(root)
    onHeightChanged: Kit.report(root)
    onViewChanged: Kit.report(root)

    KBackground { anchors.fill: parent; p: root.p }

    Loader {
        anchors.fill: parent
        active: !!root.p.source
        sourceComponent: Item {
            MediaPlayer {
                id: player
                source: Bridge.fileUrl(root.p.source)
                videoOutput: output
                audioOutput: sound.object
                onMediaStatusChanged: {
                    if (mediaStatus !== MediaPlayer.EndOfMedia || !root.view) return
                    root.view.playedToEnd()
                    if (root.p.loops !== false && root.shouldPlay) play()
                }
                Component.onCompleted: if (root.shouldPlay) play()
            }
            // Sound only for a view that is not muted.
            Instantiator {
                id: sound
                active: root.p.muted === false
                delegate: AudioOutput {}
            }
            VideoOutput {
                id: output
                anchors.fill: parent
                fillMode: root.p.gravity === "resizeAspect" ? VideoOutput.PreserveAspectFit : VideoOutput.PreserveAspectCrop
            }
            Connections {
                target: root
                function onShouldPlayChanged() { root.shouldPlay ? player.play() : player.pause() }
            }
        }
    }
    KTap { view: root.view; gesture: root.p.tapGesture }
}
