import QtQuick
import QtQuick.Controls
import Zadi.Ui

// A small round count in the error colour, laid over the corner of an icon; "99+" past 99.
// Hidden at zero; `dot` shows it without a number (something waits, how much is unknown).
Rectangle {
    id: badge

    property int count: 0
    property bool dot: false

    visible: count > 0 || dot
    width: count > 0 ? Math.max(height, countText.implicitWidth + 8) : 10
    height: count > 0 ? 18 : 10
    radius: height / 2
    color: Theme.colors.error
    Accessible.ignored: true

    Label {
        id: countText
        anchors.centerIn: parent
        visible: badge.count > 0
        text: badge.count > 99 ? "99+" : String(badge.count)
        font.pixelSize: 11
        font.weight: Font.Bold
        color: Theme.colors.onError
    }
}
