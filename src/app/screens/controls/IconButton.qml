import QtQuick
import QtQuick.Controls
import Zadi.Ui

// A round icon-only button, 48 across; `tip` is its tooltip and its name for screen readers.
Button {
    id: button

    property string glyph: ""
    property string tip: ""
    property color ink: Theme.colors.onSurfaceVariant
    property real glyphSize: 24

    flat: true
    implicitWidth: 48
    implicitHeight: 48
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
    ToolTip.visible: tip.length > 0 && (hovered || visualFocus)
    ToolTip.text: tip
    ToolTip.delay: 600

    contentItem: Icon {
        glyph: button.glyph
        size: button.glyphSize
        color: button.enabled ? button.ink : Qt.alpha(Theme.colors.onSurface, 0.38)
    }
    background: Rectangle {
        radius: width / 2
        color: button.down ? Qt.alpha(button.ink, 0.12) : button.hovered ? Qt.alpha(button.ink, 0.08) : "transparent"
        FocusFrame { shown: button.visualFocus }
    }
}
