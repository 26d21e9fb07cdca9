pragma Singleton
import QtQuick

// Material icon code points by meaning (the bundled "Material Icons" font).
QtObject {
    readonly property string family: "Material Icons"
    readonly property string dialpad: "\ue0bc"
    readonly property string gridView: "\ue9b0"
    readonly property string contacts: "\ue0ba"
    readonly property string history: "\ue889"
    readonly property string person: "\ue7fd"
    readonly property string phoneInTalk: "\ue61d"
}
