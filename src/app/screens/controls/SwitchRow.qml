import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// A preference row: title and subtitle at the start, an on/off switch at the end; the whole row
// toggles it (click, Space, Enter or a screen reader's press). Drawn without layer effects, so
// the software scene graph shows the handle.
AbstractButton {
    id: row

    property string subtitle: ""

    checkable: true
    padding: 16
    topPadding: 12
    bottomPadding: 12
    implicitHeight: Math.max(64, implicitContentHeight + topPadding + bottomPadding)
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.description: subtitle
    Accessible.checkable: true
    Accessible.checked: checked
    Keys.onReturnPressed: { toggle(); toggled(); }
    Keys.onEnterPressed: { toggle(); toggled(); }
    Accessible.onPressAction: { toggle(); toggled(); }
    Accessible.onToggleAction: { toggle(); toggled(); }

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
        Rectangle {
            objectName: "switchTrack"
            implicitWidth: 52
            implicitHeight: 32
            radius: 16
            color: row.checked ? Theme.colors.primary : Theme.colors.surfaceContainerHighest
            border.width: row.checked ? 0 : 2
            border.color: Theme.colors.outline
            Rectangle {
                width: row.checked ? 24 : 16
                height: width
                radius: width / 2
                anchors.verticalCenter: parent.verticalCenter
                x: row.checked ? parent.width - width - 4 : 8
                color: row.checked ? Theme.colors.onPrimary : Theme.colors.outline
                Behavior on x { NumberAnimation { duration: 120 } }
            }
        }
    }
    background: Rectangle {
        radius: Theme.cardRadius
        color: row.down ? Qt.alpha(Theme.colors.onSurface, 0.10) : row.hovered ? Qt.alpha(Theme.colors.onSurface, 0.05) : "transparent"
        FocusFrame { shown: row.visualFocus; gap: -2; radius: Theme.cardRadius }
    }
}
