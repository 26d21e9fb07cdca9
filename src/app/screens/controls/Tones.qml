pragma Singleton
import QtQuick
import Zadi.Ui

// The fixed state colours of the screens (call, hang-up, lamps, status), each in a shade that
// reads on the light and on the dark surface.
QtObject {
    readonly property bool dark: Theme.dark
    readonly property color green: dark ? "#6DD58C" : "#1E8E3E"
    readonly property color greenFill: "#1E8E3E"
    readonly property color red: dark ? "#F28B82" : "#D93025"
    readonly property color redFill: "#D93025"
    readonly property color orange: dark ? "#FDB569" : "#E8710A"
    readonly property color orangeFill: "#E8710A"
    readonly property color amber: dark ? "#FDD663" : "#F9AB00"
    readonly property color grey: dark ? "#9AA0A6" : "#80868B"
    readonly property color greyFill: "#9AA0A6"
    readonly property color offline: "#555555"
    readonly property color onFill: "white"
}
