import QtQuick
import QtQuick.Controls
import Zadi.Ui

// A drop-down of audio devices: `entries` ({value, text}), the entry of `value` selected; long
// names are cut with an ellipsis. Choosing an entry emits picked with its value.
ComboBox {
    id: picker

    property var entries: []
    property string value: ""
    signal picked(string value)

    model: entries
    textRole: "text"
    valueRole: "value"
    currentIndex: Math.max(0, entries.findIndex(entry => entry.value === value))
    implicitHeight: 52
    Accessible.onPressAction: popup.open()
    onActivated: index => {
        const chosen = entries[index].value;
        currentIndex = Qt.binding(() => Math.max(0, entries.findIndex(entry => entry.value === value)));
        picked(chosen);
    }

    contentItem: Label {
        leftPadding: 16
        rightPadding: picker.indicator.width + 4
        text: picker.displayText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 15
        color: Theme.colors.onSurface
        Accessible.ignored: true
    }
    background: Rectangle {
        implicitWidth: 120
        radius: Theme.fieldRadius
        color: Qt.alpha(Theme.colors.surfaceContainerHighest, Theme.fieldFillOpacity)
        border.width: picker.visualFocus ? 2 : 0
        border.color: Theme.colors.primary
    }
    delegate: ItemDelegate {
        id: option
        required property var modelData
        required property int index
        width: picker.popup.width
        highlighted: picker.highlightedIndex === index
        text: modelData.text
        Accessible.role: Accessible.ListItem
        Accessible.name: text
        Accessible.onPressAction: clicked()
        contentItem: Label {
            text: option.text
            elide: Text.ElideRight
            font.pixelSize: 15
            font.weight: picker.currentIndex === option.index ? Font.DemiBold : Font.Normal
            color: Theme.colors.onSurface
        }
        background: Rectangle {
            color: option.highlighted || option.down ? Qt.alpha(Theme.colors.onSurface, 0.10)
                 : option.hovered ? Qt.alpha(Theme.colors.onSurface, 0.05) : "transparent"
        }
    }
    popup.width: width
    // Drawn without the toolkit's elevation, which the software scene graph does not show.
    popup.background: Rectangle {
        radius: 12
        color: Theme.colors.surfaceContainerHigh
        border.width: 1
        border.color: Theme.colors.outlineVariant
    }
}
