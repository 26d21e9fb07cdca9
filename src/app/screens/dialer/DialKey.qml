import QtQuick
import QtQuick.Controls
import Zadi.Ui

// One round key of the dial pad, 76 across: its character in 28 points, letters under it.
Button {
    id: key

    property string character: ""
    property string letters: ""

    implicitWidth: 76
    implicitHeight: 76
    padding: 0
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    focusPolicy: Qt.TabFocus
    Accessible.name: character
    // Enter activates the focused button, as Space does; so does a screen reader's press (the
    // toolkit's own press action is shadowed once any accessible property is set).
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: if (enabled) clicked()
    Accessible.description: letters

    contentItem: Item {
        Column {
            anchors.centerIn: parent
            spacing: -2
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: key.character
                font.pixelSize: 28
                color: Theme.colors.onSurface
                Accessible.ignored: true
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: key.letters.length > 0
                text: key.letters
                font.pixelSize: 10
                font.letterSpacing: 1
                color: Theme.colors.onSurfaceVariant
                Accessible.ignored: true
            }
        }
    }
    background: Rectangle {
        radius: width / 2
        color: key.down ? Theme.colors.surfaceContainerHighest : Theme.colors.surfaceContainerHigh
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.colors.onSurface
            opacity: key.hovered ? 0.06 : 0
        }
        FocusFrame { shown: key.visualFocus }
    }
}
