import QtQuick
import Zadi.Ui

// The brand logo: the packaged image at 96 by 96, or, when it cannot be loaded, a drawn mark --
// a rounded square in a primary-to-tertiary gradient with a white telephone icon.
Item {
    id: logo

    property url source: "qrc:/Zadi/Ui/assets/brand/logo.png"
    readonly property bool showingImage: image.status === Image.Ready

    implicitWidth: showingImage ? 96 : 72
    implicitHeight: implicitWidth

    Image {
        id: image
        anchors.fill: parent
        source: logo.source
        sourceSize.width: 192
        sourceSize.height: 192
        fillMode: Image.PreserveAspectFit
        visible: logo.showingImage
    }

    Rectangle {
        objectName: "drawnLogo"
        anchors.fill: parent
        visible: !logo.showingImage
        radius: 20
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.colors.primary }
            GradientStop { position: 1; color: Theme.colors.tertiary || Theme.colors.secondary }
        }
        Icon {
            anchors.centerIn: parent
            glyph: Icons.phoneInTalk
            size: 36
            color: "white"
        }
    }
}
