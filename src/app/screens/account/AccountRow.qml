import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// One configured account: a dot green while registered, its label with "Ativa" on the active
// one, user@server, and a remove button where removing is allowed. The row makes it active.
AbstractButton {
    id: row

    // An entry of AccountList.
    property var account: ({})
    property bool removable: false
    readonly property bool registered: account.registration === "registered"
    readonly property string subtitle: account.shownUser + "@" + account.shownServer
    signal removeRequested()

    objectName: "accountRow"
    padding: 16
    topPadding: 10
    bottomPadding: 10
    rightPadding: 4
    implicitHeight: Math.max(64, implicitContentHeight + topPadding + bottomPadding)
    Accessible.role: Accessible.Button
    Accessible.name: account.label + (account.active ? ", Ativa" : "")
    Accessible.description: subtitle + (registered ? ", Online" : "")
                            + (account.voicemailWaiting ? ", " + DialerRules.voicemailText(true, account.voicemailCount) : "")
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Accessible.onPressAction: if (enabled) clicked()

    contentItem: RowLayout {
        spacing: 14
        Rectangle {
            objectName: "registrationDot"
            width: 12
            height: 12
            radius: 6
            color: row.registered ? Tones.green : Tones.grey
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    id: title
                    objectName: "accountLabel"
                    // Its whole text's width at most (the pill follows it), cut when space lacks.
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(titleWidth.advanceWidth) + 1
                    TextMetrics {
                        id: titleWidth
                        font: title.font
                        text: title.text
                    }
                    text: row.account.label
                    elide: Text.ElideRight
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: Theme.colors.onSurface
                    Accessible.ignored: true
                }
                Rectangle {
                    objectName: "activePill"
                    visible: row.account.active === true
                    implicitWidth: activeText.implicitWidth + 16
                    implicitHeight: activeText.implicitHeight + 4
                    radius: height / 2
                    color: Theme.colors.primaryContainer
                    Label {
                        id: activeText
                        anchors.centerIn: parent
                        text: "Ativa"
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Theme.colors.onPrimaryContainer
                        Accessible.ignored: true
                    }
                }
            }
            Label {
                Layout.fillWidth: true
                text: row.subtitle
                elide: Text.ElideRight
                font.pixelSize: 13
                color: Theme.colors.onSurfaceVariant
                Accessible.ignored: true
            }
        }
        // Voice messages wait on this account's mailbox.
        Item {
            objectName: "accountVoicemail"
            visible: row.account.voicemailWaiting === true
            implicitWidth: 32
            implicitHeight: 32
            Icon {
                anchors.centerIn: parent
                glyph: Icons.voicemail
                color: Theme.colors.primary
            }
            CountBadge {
                count: row.account.voicemailCount || 0
                dot: true
                x: parent.width - width + 4
                y: 0
            }
        }
        IconButton {
            objectName: "removeButton"
            visible: row.removable
            glyph: Icons.trash
            tip: "Remover"
            Accessible.description: row.account.label
            onClicked: row.removeRequested()
        }
    }
    background: Rectangle {
        radius: Theme.cardRadius
        color: row.down ? Qt.alpha(Theme.colors.onSurface, 0.10) : row.hovered ? Qt.alpha(Theme.colors.onSurface, 0.05) : "transparent"
        FocusFrame { shown: row.visualFocus; gap: -2; radius: Theme.cardRadius }
    }
}
