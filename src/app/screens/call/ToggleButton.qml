import QtQuick
import QtQuick.Controls
import Zadi.Ui

// A round call control of 60 points with its caption (12 points) 6 below; filled with the
// primary colour and a white icon while `on`. Screen readers hear whether a `checkable` one is
// on.
Column {
    id: toggle

    property string glyph: ""
    property string caption: ""
    property bool on: false
    property bool checkable: false
    signal clicked()

    spacing: 6
    Button {
        id: circle
        objectName: toggle.objectName + "Circle"
        anchors.horizontalCenter: parent.horizontalCenter
        implicitWidth: 60
        implicitHeight: 60
        padding: 0
        topInset: 0
        bottomInset: 0
        leftInset: 0
        rightInset: 0
        Accessible.name: toggle.caption
        Accessible.checkable: toggle.checkable
        Accessible.checked: toggle.on
        Accessible.onPressAction: toggle.clicked()
        Accessible.onToggleAction: toggle.clicked()
        Keys.onReturnPressed: toggle.clicked()
        Keys.onEnterPressed: toggle.clicked()
        onClicked: toggle.clicked()
        contentItem: Icon {
            glyph: toggle.glyph
            size: 26
            color: toggle.on ? "white" : Theme.colors.onSurface
        }
        background: Rectangle {
            radius: width / 2
            color: toggle.on ? Theme.colors.primary : Theme.colors.surfaceContainerHighest
            border.width: toggle.on ? 0 : 1
            border.color: Theme.colors.outlineVariant
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: toggle.on ? "white" : Theme.colors.onSurface
                opacity: circle.down ? 0.16 : circle.hovered ? 0.08 : 0
            }
            FocusFrame { shown: circle.visualFocus }
        }
    }
    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        text: toggle.caption
        font.pixelSize: 12
        color: Theme.colors.onSurface
        Accessible.ignored: true
    }
}
