import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// One line of a details card: icon and label at the start, the value at the end, muted and cut
// with an ellipsis.
RowLayout {
    id: detail

    property string glyph: ""
    property string label: ""
    property string value: ""

    spacing: 14
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value
    Icon {
        glyph: detail.glyph
        size: 22
        color: Theme.colors.onSurfaceVariant
    }
    Label {
        text: detail.label
        font.pixelSize: 15
        color: Theme.colors.onSurface
        Accessible.ignored: true
    }
    Label {
        objectName: "detailValue"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignRight
        text: detail.value
        elide: Text.ElideRight
        font.pixelSize: 15
        color: Theme.colors.onSurfaceVariant
        Accessible.ignored: true
    }
}
