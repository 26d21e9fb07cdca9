import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// One card of the audio settings: the role's icon, title and description, its device picker
// with a test button beside it, and an optional footer.
AppCard {
    id: section

    property string glyph: ""
    property string title: ""
    property string description: ""
    // The picker's entries ({value, text}) and the selected value.
    property var entries: []
    property string value: ""
    property string testText: "Testar"
    property string testGlyph: ""
    // Whether the footer is shown.
    property bool footerShown: false
    signal picked(string value)
    signal testClicked()
    default property alias footer: footerSlot.data

    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Icon {
                glyph: section.glyph
                size: 24
                color: Theme.colors.primary
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                SemanticText {
                    Layout.fillWidth: true
                    text: section.title
                    elide: Text.ElideRight
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: Theme.colors.onSurface
                    Accessible.role: Accessible.Heading
                }
                Label {
                    Layout.fillWidth: true
                    text: section.description
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: Theme.colors.onSurfaceVariant
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            DevicePicker {
                id: picker
                objectName: "picker"
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredWidth: 100
                Accessible.name: section.title
                Accessible.description: displayText
                entries: section.entries
                value: section.value
                onPicked: value => section.picked(value)
            }
            TextButton {
                id: testButton
                objectName: "testButton"
                Layout.preferredHeight: 52
                text: section.testText
                glyph: section.testGlyph
                Accessible.description: section.title
                onClicked: section.testClicked()
            }
        }
        ColumnLayout {
            id: footerSlot
            Layout.fillWidth: true
            visible: section.footerShown
            spacing: 8
        }
    }
}
