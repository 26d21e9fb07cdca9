import QtQuick
import QtQuick.Controls
import Zadi.Ui

// A big round call action (72 points, white icon of 34) with an optional caption 8 below.
Column {
    id: action

    property string glyph: ""
    property string caption: ""
    // The name screen readers give it when it has no caption.
    property string tip: caption
    property color fill: Tones.green
    property bool active: true
    signal clicked()

    spacing: 8
    CircleButton {
        objectName: action.objectName + "Circle"
        anchors.horizontalCenter: parent.horizontalCenter
        diameter: 72
        glyphSize: 34
        glyph: action.glyph
        tip: action.tip
        fill: action.fill
        ink: "white"
        enabled: action.active
        onClicked: action.clicked()
    }
    Label {
        visible: action.caption.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        text: action.caption
        font.pixelSize: 14
        color: Theme.colors.onSurface
        Accessible.ignored: true
    }
}
