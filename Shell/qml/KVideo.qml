import QtQuick
import QtQml.Models
import QtMultimedia
import LumoShell
import "Kit.js" as Kit

// A kit VideoView: plays its "source" (a file or an address) while the kit says "playing" and the
// view is shown, muted unless the kit says otherwise, looping when "loops"; each time it comes to
// the end the kit hears of it (the end-of-item notification). "gravity" picks fill or fit.
// Nothing of the media stack is made while the view has no source.
//
// A video that cannot play (an error, media that is not a video, a stream that ends before its
// first frame) shows its still picture ("stillImage", else the last frame it showed) instead of
// black, tells the kit, and is tried again after a rest that doubles each time, from 1 s up to a
// minute: a broken stream costs a few log lines a minute, not thousands. A new source starts over.
Item {
    id: root
    property string outlet
    property bool optional: false
    readonly property KitView view: Kit.viewOf(parent, outlet, optional)
    readonly property var p: view ? view.props : ({})
    readonly property string source: Kit.pick(p.source, "")
    readonly property bool shouldPlay: visible && p.playing === true && !!p.source

    // Failures in a row of this source, and whether it is resting before the next try.
    property int failures: 0
    property bool resting: false
    // The last frame shown, kept to show while resting.
    property var lastFrame: null

    objectName: outlet
    visible: !!view && view.present && p.hidden !== true
    opacity: Kit.pick(p.alpha, 1)
    enabled: Kit.takesTouches(p)
    clip: true
    onWidthChanged: Kit.report(root)
    onHeightChanged: Kit.report(root)
    onViewChanged: Kit.report(root)
    onSourceChanged: {
        failures = 0
        resting = false
        lastFrame = null
        rest.stop()
    }

    function failed(reason) {
        if (rest.running || resting) return
        failures += 1
        rest.interval = Math.min(60000, 1000 * Math.pow(2, Math.min(failures - 1, 6)))
        rest.start()
        // The player goes on the next turn: this may be running inside one of its own signals.
        Qt.callLater(root.beginRest) // qmllint disable type
        if (view) view.failedToPlay(reason, rest.interval / 1000)
    }
    function beginRest() {
        if (rest.running) resting = true
    }

    Timer {
        id: rest
        onTriggered: root.resting = false
    }

    KBackground { anchors.fill: parent; p: root.p }

    // The still picture, while the video rests.
    Image {
        anchors.fill: parent
        visible: root.resting && !root.p.stillImage && !!root.lastFrame
        source: root.lastFrame ? root.lastFrame.url : ""
        fillMode: root.p.gravity === "resizeAspect" ? Image.PreserveAspectFit : Image.PreserveAspectCrop
    }
    KitPicture {
        anchors.fill: parent
        visible: root.resting && !!root.p.stillImage
        source: root.p.stillImage ? Bridge.fileUrl(root.p.stillImage) : ""
        fillMode: root.p.gravity === "resizeAspect" ? Image.PreserveAspectFit : Image.PreserveAspectCrop
    }

    // The linter follows ids into inline components only in files whose components are bound
    // (pragma ComponentBehavior: Bound), and this version of Qt's Loader cannot make bound ones.
    // qmllint disable unqualified
    Loader {
        anchors.fill: parent
        active: !!root.source && !root.resting
        sourceComponent: Item {
            id: attempt
            // Frames this attempt has shown.
            property int frames: 0
            MediaPlayer {
                id: player
                source: Bridge.fileUrl(root.source)
                videoOutput: output
                audioOutput: sound.object as AudioOutput
                onErrorOccurred: (error, errorString) => root.failed(errorString || "playback error")
                onMediaStatusChanged: {
                    if (mediaStatus === MediaPlayer.InvalidMedia) {
                        root.failed("not a playable video")
                        return
                    }
                    if (mediaStatus !== MediaPlayer.EndOfMedia || !root.view) return
                    if (attempt.frames === 0) {
                        root.failed("the video ended before its first frame")
                        return
                    }
                    root.view.playedToEnd()
                    if (root.p.loops !== false && root.shouldPlay) play()
                }
                Component.onCompleted: if (root.shouldPlay) play()
            }
            Connections {
                target: output.videoSink
                function onVideoFrameChanged() {
                    attempt.frames += 1
                    // A frame or two in, the picture is on screen: keep it as the still.
                    if (attempt.frames !== 3) return
                    root.failures = 0
                    output.grabToImage(function(result) { root.lastFrame = result })
                }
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
    // qmllint enable unqualified
    KTap { view: root.view; gesture: root.p.tapGesture }
}
