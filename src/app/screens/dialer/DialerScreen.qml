import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// The first tab: registration status, the typed number, the twelve-key pad and the call button.
// Digits also come from the keyboard (with Backspace, Escape, Enter) and from the clipboard.
ScreenPage {
    id: screen

    property string number: ""
    readonly property bool canCall: SipService.isRegistered && number.length > 0

    objectName: "DialerScreen"
    title: "Discador"

    function _tap(text) {
        number += text;
    }
    function _backspace() {
        if (number.length > 0)
            number = number.slice(0, -1);
    }
    function _paste() {
        _tap(DialerRules.dialableOf(Clipboard.text()));
    }
    function _call() {
        if (canCall)
            SipService.callTarget(number);
    }
    // Gives the keyboard back to the dialer (after a click elsewhere, or when shown).
    function takeFocus() {
        keyTarget.forceActiveFocus();
    }

    onVisibleChanged: if (visible) takeFocus()
    Component.onCompleted: takeFocus()

    TapHandler {
        onTapped: screen.takeFocus()
    }

    FocusScope {
        id: keyTarget
        objectName: "dialerFocus"
        anchors.fill: parent
        focus: true
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: "discador"
        Accessible.description: screen.number

        Keys.onPressed: event => {
            const result = DialerRules.onKey(screen.number, event.key, event.text, event.modifiers,
                                             SipService.isRegistered, Clipboard.text);
            event.accepted = result.handled;
            screen.number = result.number;
            if (result.call)
                SipService.callTarget(screen.number);
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.topMargin: 8
            anchors.bottomMargin: 16
            spacing: 0

            StatusPill {
                objectName: "statusPill"
                Layout.alignment: Qt.AlignHCenter
                text: SipService.status
                tone: SipService.isRegistered ? Tones.green
                    : SipService.status === "Registrando…" ? Tones.orange : Theme.colors.error
            }
            Item {
                id: blockArea
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 8

                Column {
                    id: block
                    width: 340
                    spacing: 14
                    scale: Math.min(1, blockArea.width / width, blockArea.height / implicitHeight)
                    transformOrigin: Item.Center
                    anchors.centerIn: parent

                    Label {
                        objectName: "typedNumber"
                        width: parent.width
                        height: 52
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: screen.number.length > 0 ? screen.number : " "
                        elide: Text.ElideLeft
                        font.pixelSize: 34
                        font.weight: Font.DemiBold
                        font.letterSpacing: 1
                        color: Theme.colors.onSurface
                        Accessible.role: Accessible.StaticText
                        Accessible.name: screen.number
                    }
                    Grid {
                        anchors.horizontalCenter: parent.horizontalCenter
                        columns: 3
                        columnSpacing: 32
                        rowSpacing: 14
                        Repeater {
                            model: DialerRules.keys
                            DialKey {
                                required property var modelData
                                character: modelData.ch
                                letters: modelData.letters
                                onClicked: {
                                    screen._tap(character);
                                    screen.takeFocus();
                                }
                            }
                        }
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 32
                        Item {
                            width: 76
                            height: 76
                            // The mailbox, once the server has told of it: dials it, and its
                            // badge counts the new voice messages.
                            IconButton {
                                id: voicemailButton
                                objectName: "voicemailButton"
                                anchors.centerIn: parent
                                visible: SipService.voicemailWaiting || SipService.voicemailTarget !== ""
                                enabled: SipService.isRegistered && SipService.voicemailTarget !== ""
                                glyph: Icons.voicemail
                                ink: SipService.voicemailWaiting ? Theme.colors.primary : Theme.colors.onSurfaceVariant
                                tip: "Caixa postal"
                                Accessible.description: DialerRules.voicemailText(SipService.voicemailWaiting,
                                                                                  SipService.voicemailCount)
                                focusPolicy: Qt.TabFocus
                                onClicked: {
                                    SipService.callVoicemail();
                                    screen.takeFocus();
                                }
                                CountBadge {
                                    objectName: "voicemailBadge"
                                    count: SipService.voicemailCount
                                    dot: SipService.voicemailWaiting
                                    x: parent.width - width + 2
                                    y: 2
                                }
                            }
                        }
                        CircleButton {
                            objectName: "callButton"
                            diameter: 76
                            glyph: Icons.call
                            tip: "Ligar"
                            fill: screen.canCall ? Tones.greenFill : Theme.colors.surfaceContainerHighest
                            ink: screen.canCall ? Tones.onFill : Theme.colors.onSurfaceVariant
                            enabled: screen.canCall
                            focusPolicy: Qt.TabFocus
                            onClicked: {
                                screen._call();
                                screen.takeFocus();
                            }
                        }
                        Item {
                            width: 76
                            height: 76
                            IconButton {
                                objectName: "backspaceButton"
                                anchors.centerIn: parent
                                visible: screen.number.length > 0
                                glyph: Icons.backspace
                                tip: "Apagar"
                                focusPolicy: Qt.TabFocus
                                onClicked: {
                                    screen._backspace();
                                    screen.takeFocus();
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
