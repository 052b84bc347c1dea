import QtQuick
import LumoShell

// The "AI Art" tab: the settings button over one list of the diffusion row, the prompt card and
// the "Discover" examples (cells/DiffusionTableViewCell, PromptTableViewCell,
// DiscoverTableViewCell), with the discover section's header bar.
ScreenLayout {
    id: screen

    KList {
        outlet: "photoTableView"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 96
        anchors.bottom: parent.bottom
        header: Component {
            KCell {
                KLabel {
                    outlet: "titleLabel"
                    x: 24
                    width: parent.width - 24
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }

    KButton {
        outlet: "settingsButton"
        width: 40
        height: 40
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.top: parent.top
        anchors.topMargin: 50
    }
}
