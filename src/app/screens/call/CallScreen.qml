import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// The whole window while a call exists: who is on the line, how the call stands and its
// quality, and the controls of the moment (answer or reject; mute, keypad, hold, transfer,
// volume and hang up; or back and complete during an attended transfer). The call is
// SipService's current call; Enter answers a ringing call.
ScreenPage {
    id: screen

    // Null for a moment when the call has ended and the screen has not gone yet.
    readonly property Call call: SipService.currentCall
    // "incoming" while an incoming call rings, "consult" during an attended transfer, else
    // "active".
    readonly property string controls: call && call.ringing ? "incoming"
                                     : SipService.hasConsultCall || SipService.awaitingConsult ? "consult" : "active"

    objectName: "CallScreen"
    title: "Chamada"
    titleBarVisible: false

    function _transfer(mode, target) {
        if (target.length === 0)
            return;
        Qt.callLater(() => { // qmllint disable type
            if (mode === "att")
                SipService.startAttended(target);
            else
                SipService.transferBlind(target);
        });
    }

    Component.onCompleted: keys.forceActiveFocus()

    FocusScope {
        id: keys
        anchors.fill: parent
        focus: true
        Keys.onPressed: event => {
            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && screen.controls === "incoming") {
                SipService.answerCall();
                event.accepted = true;
            }
        }

        ColumnLayout {
            id: caller
            width: Math.min(440, parent.width - 32)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(16, (parent.height - implicitHeight - controlBlock.height - 40) * 2 / 5)
            spacing: 0

            Rectangle {
                objectName: "avatar"
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 112
                implicitHeight: 112
                radius: 56
                color: Theme.colors.primaryContainer
                Accessible.ignored: true
                Label {
                    anchors.centerIn: parent
                    text: UiText.initials(screen.call?.remoteName ?? "")
                    font.pixelSize: 36
                    font.weight: Font.DemiBold
                    color: Theme.colors.onPrimaryContainer
                }
            }
            SemanticText {
                objectName: "remoteName"
                Layout.topMargin: 24
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: screen.call?.remoteName ?? ""
                font.pixelSize: 26
                font.weight: Font.Bold
                color: Theme.colors.onSurface
                Accessible.role: Accessible.Heading
            }
            SemanticText {
                objectName: "callStatus"
                Layout.topMargin: 8
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: screen.call?.statusText ?? ""
                font.pixelSize: 16
                color: Theme.colors.onSurfaceVariant
                Accessible.role: Accessible.StaticText
            }
            SemanticText {
                objectName: "recordingIndicator"
                visible: SipService.isRecording
                Layout.topMargin: 4
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "● Gravando"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.colors.error
                Accessible.role: Accessible.StaticText
            }
            SemanticText {
                objectName: "transferredBy"
                visible: text.length > 0
                Layout.topMargin: 4
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: CallRules.transferredByText(SipService.transferredBy)
                font.pixelSize: 13
                color: Theme.colors.onSurfaceVariant
                Accessible.role: Accessible.StaticText
            }
            Row {
                id: qualityRow
                objectName: "qualityRow"
                visible: (screen.call?.isConnected ?? false) && screen.controls !== "incoming"
                Layout.topMargin: 10
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                QualityIndicator {
                    objectName: "quality"
                    level: screen.call?.qualityLevel ?? 0
                    word: screen.call?.qualityWord ?? ""
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label {
                    text: screen.call?.qualityWord ?? ""
                    font.pixelSize: 12
                    color: Theme.colors.onSurfaceVariant
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                }
            }
            Label {
                objectName: "echoNotice"
                visible: qualityRow.visible && text.length > 0
                Layout.alignment: Qt.AlignHCenter
                text: screen.call?.echoNotice ?? ""
                font.pixelSize: 12
                color: Theme.colors.onSurfaceVariant
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Loader {
            id: controlBlock
            width: Math.min(440, parent.width - 16)
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 40
            sourceComponent: screen.controls === "incoming" ? incomingControls
                           : screen.controls === "consult" ? consultControls : activeControls
        }
    }

    Component {
        id: incomingControls
        RowLayout {
            objectName: "incomingControls"
            ActionButton {
                objectName: "reject"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                glyph: Icons.callEnd
                caption: "Recusar"
                fill: Tones.redFill
                onClicked: screen.call?.hangup()
            }
            ActionButton {
                objectName: "answer"
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                glyph: Icons.call
                caption: "Atender"
                fill: Tones.greenFill
                onClicked: SipService.answerCall()
            }
        }
    }

    Component {
        id: activeControls
        ColumnLayout {
            objectName: "activeControls"
            spacing: 0
            RowLayout {
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                spacing: 4
                Icon {
                    glyph: Icons.volumeDown
                    color: Theme.colors.onSurfaceVariant
                }
                Slider {
                    objectName: "volume"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: SipService.speakerVolume
                    Accessible.name: "Volume"
                    onMoved: SipService.changeSpeakerVolume(value)
                }
                Icon {
                    glyph: Icons.volumeUp
                    color: Theme.colors.onSurfaceVariant
                }
            }
            Flow {
                Layout.topMargin: 8
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width
                Layout.preferredWidth: Math.min(parent.width, 4 * 76 + 3 * 8)
                spacing: 8
                ToggleButton {
                    objectName: "mute"
                    width: 76
                    glyph: screen.call?.isMuted ? Icons.micOff : Icons.mic
                    caption: "Mudo"
                    checkable: true
                    on: screen.call?.isMuted ?? false
                    onClicked: screen.call?.toggleMute()
                }
                ToggleButton {
                    objectName: "keypad"
                    width: 76
                    glyph: Icons.dialpad
                    caption: "Teclado"
                    onClicked: dtmf.open()
                }
                ToggleButton {
                    objectName: "hold"
                    width: 76
                    glyph: Icons.pause
                    caption: "Espera"
                    checkable: true
                    on: screen.call?.isHeld ?? false
                    onClicked: screen.call?.toggleHold()
                }
                ToggleButton {
                    objectName: "transfer"
                    width: 76
                    glyph: Icons.phoneForwarded
                    caption: "Transferir"
                    onClicked: transferDialog.openEmpty()
                }
                ToggleButton {
                    objectName: "record"
                    visible: SipService.isRecording || (SipService.recordingAvailable && screen.call !== null && screen.call.isConnected)
                    width: 76
                    glyph: SipService.isRecording ? Icons.stop : Icons.record
                    caption: SipService.isRecording ? "Parar" : "Gravar"
                    checkable: true
                    on: SipService.isRecording
                    onClicked: SipService.toggleRecording()
                }
            }
            ActionButton {
                objectName: "hangup"
                Layout.topMargin: 24
                Layout.alignment: Qt.AlignHCenter
                glyph: Icons.callEnd
                tip: "Desligar"
                fill: Tones.redFill
                onClicked: screen.call?.hangup()
            }
        }
    }

    Component {
        id: consultControls
        ColumnLayout {
            objectName: "consultControls"
            spacing: 0
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width - 32
                implicitWidth: panel.implicitWidth + 32
                implicitHeight: panel.implicitHeight + 20
                radius: 16
                color: Theme.colors.surfaceContainerHigh
                ColumnLayout {
                    id: panel
                    anchors.centerIn: parent
                    width: parent.width - 32
                    spacing: 0
                    Label {
                        text: "Transferência assistida"
                        font.pixelSize: 12
                        color: Theme.colors.onSurfaceVariant
                    }
                    Label {
                        objectName: "consultTarget"
                        Layout.topMargin: 4
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: "Atendente: " + SipService.consultTarget
                        font.weight: Font.DemiBold
                        color: Theme.colors.onSurface
                    }
                    Label {
                        objectName: "consultStatus"
                        text: SipService.consultStatusText
                        color: Theme.colors.onSurfaceVariant
                    }
                }
            }
            RowLayout {
                Layout.topMargin: 24
                ActionButton {
                    objectName: "consultBack"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    glyph: Icons.undo
                    caption: "Voltar"
                    fill: Tones.orangeFill
                    onClicked: SipService.attendedCancel()
                }
                ActionButton {
                    objectName: "consultComplete"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    glyph: Icons.phoneForwarded
                    caption: "Transferir"
                    fill: SipService.consultConfirmed ? Tones.greenFill : Tones.greyFill
                    active: SipService.consultConfirmed
                    onClicked: SipService.attendedComplete()
                }
            }
        }
    }

    DtmfSheet {
        id: dtmf
        onTone: key => screen.call?.sendDtmf(key)
        onClosed: keys.forceActiveFocus()
    }
    TransferDialog {
        id: transferDialog
        onChosen: (mode, target) => screen._transfer(mode, target)
        onClosed: keys.forceActiveFocus()
    }
}
