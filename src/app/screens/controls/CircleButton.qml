import QtQuick
import QtQuick.Controls
import Zadi.Ui

// A filled round action button with a centred icon; `tip` names it for screen readers. A disabled
// one keeps the colours it is given.
Button {
    id: button

    property real diameter: 72
    property string glyph: ""
    property string tip: ""
    property color fill: Theme.colors.primary
    property color ink: Theme.colors.onPrimary
    property real glyphSize: 34

    implicitWidth: diameter
    implicitHeight: diameter
    padding: 0
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    Accessible.name: tip
    // Enter activates the focused button, as Space does; so does a screen reader's press (the
    // toolkit's own press action is shadowed once any accessible property is set).
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: if (enabled) clicked()
    ToolTip.visible: tip.length > 0 && hovered
    ToolTip.text: tip
    ToolTip.delay: 600

    contentItem: Icon {
        glyph: button.glyph
        size: button.glyphSize
        color: button.ink
    }
    background: Rectangle {
        radius: width / 2
        color: button.fill
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.ink
            opacity: !button.enabled ? 0 : button.down ? 0.16 : button.hovered ? 0.08 : 0
        }
        FocusFrame { shown: button.visualFocus }
    }
}
