import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// A row that leads somewhere: title, optional subtitle and an icon at the end (a chevron, or the
// open-externally arrow); the whole row is the button.
AbstractButton {
    id: row

    property string subtitle: ""
    property string glyph: Icons.chevronRight

    padding: 16
    topPadding: 12
    bottomPadding: 12
    implicitHeight: Math.max(56, implicitContentHeight + topPadding + bottomPadding)
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: subtitle
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: if (enabled) clicked()

    contentItem: RowLayout {
        spacing: 16
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.text
                wrapMode: Text.WordWrap
                font.pixelSize: 16
                color: Theme.colors.onSurface
                Accessible.ignored: true
            }
            Label {
                Layout.fillWidth: true
                visible: row.subtitle.length > 0
                text: row.subtitle
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                color: Theme.colors.onSurfaceVariant
                Accessible.ignored: true
            }
        }
        Icon {
            glyph: row.glyph
            size: 22
            color: Theme.colors.onSurfaceVariant
        }
    }
    background: Rectangle {
        radius: Theme.cardRadius
        color: row.down ? Qt.alpha(Theme.colors.onSurface, 0.10) : row.hovered ? Qt.alpha(Theme.colors.onSurface, 0.05) : "transparent"
        FocusFrame { shown: row.visualFocus; gap: -2; radius: Theme.cardRadius }
    }
}
