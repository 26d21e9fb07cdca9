import QtQuick

// A text that screen readers announce with a role of its own (Accessible.Heading,
// Accessible.AlertMessage); a Label would be announced as plain text whatever its role says.
Text {
    font.family: "Roboto"
    font.pixelSize: 14
    Accessible.name: text
}
