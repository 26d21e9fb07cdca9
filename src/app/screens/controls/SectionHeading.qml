import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// A muted heading (weight 600) over a card, with an optional action at the end.
RowLayout {
    id: heading

    property string text: ""
    default property alias trailing: slot.data

    spacing: 8
    SemanticText {
        Layout.fillWidth: true
        leftPadding: 4
        text: heading.text
        elide: Text.ElideRight
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: Theme.colors.onSurfaceVariant
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Item {
        id: slot
        implicitWidth: childrenRect.width
        implicitHeight: Math.max(childrenRect.height, 32)
    }
}
