import QtQuick
import Zadi.Ui

// Signal-strength style bars for the call quality (CallRules.quality), with its words for
// screen readers: "Qualidade da chamada: boa".
Row {
    id: indicator

    property var quality: CallRules.quality(null)
    readonly property color tone: quality.level >= 3 ? Tones.green
                                 : quality.level === 2 ? Tones.orange : Theme.colors.error

    readonly property string spoken: "Qualidade da chamada: " + quality.word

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
            color: index < indicator.quality.level ? indicator.tone : Theme.colors.outlineVariant
        }
    }
}
