import QtQuick
import QtQuick.Controls
import Zadi.Ui

// A black layer at 45 % over the whole screen with a progress indicator, blocking what is below.
Rectangle {
    anchors.fill: parent
    color: Qt.rgba(0, 0, 0, 0.45)
    visible: false
    z: 100

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }
    BusyIndicator {
        anchors.centerIn: parent
        running: parent.visible
        Accessible.name: "Aguarde"
    }
}
