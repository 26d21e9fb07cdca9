import QtQuick
import Zadi.Ui

// Signal-strength style bars for the call quality (the call's level and word), with its words
// for screen readers: "Qualidade da chamada: boa".
Row {
    id: indicator

    // 0 (not measured yet) to 4.
    property int level: 0
    property string word: ""
    readonly property color tone: level >= 3 ? Tones.green
                                 : level === 2 ? Tones.orange : Theme.colors.error

    readonly property string spoken: "Qualidade da chamada: " + word

    spacing: 3
    Accessible.role: Accessible.StaticText
    Accessible.name: spoken

    Repeater {
        model: 4
        Rectangle {
            required property int index
            anchors.bottom: parent.bottom
            width: 5
            height: 6 + 4 * index
            radius: 1.5
            color: index < indicator.level ? indicator.tone : Theme.colors.outlineVariant
        }
    }
}
