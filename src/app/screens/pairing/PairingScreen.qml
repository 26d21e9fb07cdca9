import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// The first screen of a phone without accounts when a central server is configured: asks for a
// pairing code, shows it for the user to read out to support, and polls every 5 seconds until
// support binds the device; then starts the lines and opens the main shell.
ScreenPage {
    id: screen

    property bool loading: true
    property bool failed: false
    // Whether this screen is still the one shown (answers arriving later change nothing).
    property bool shown: true

    objectName: "PairingScreen"
    title: "Parear aparelho"
    titleBarVisible: false

    function _start() {
        if (!RemoteConfig.available) {
            // Nothing to ask: this phone names no central server.
            loading = false;
            failed = true;
            return;
        }
        loading = true;
        failed = false;
        RemoteConfig.requestCode().then(answer => {
            if (!shown || answer === undefined || answer === null)
                return;
            loading = false;
            failed = !answer;
            if (answer) {
                pollTimer.restart();
                _tick();
            }
        });
    }
    function _tick() {
        RemoteConfig.pollStatus().then(status => {
            if (!shown || status !== "bound")
                return;
            pollTimer.stop();
            SipService.startLines().then(() => {
                if (shown)
                    Navigator.toShell();
            });
        });
    }
    function _manual() {
        pollTimer.stop();
        Navigator.toLogin();
    }

    Component.onCompleted: _start()
    Component.onDestruction: {
        shown = false;
        pollTimer.stop();
    }

    ClockTimer {
        id: pollTimer
        interval: 5000
        repeat: true
        onTriggered: screen._tick()
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(420, parent.width - 48)
            x: (parent.width - width) / 2
            y: 24
            spacing: 0

            Label {
                Layout.topMargin: 8
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Quorvix Zadi"
                font.pixelSize: 24
                color: Theme.colors.onSurface
            }
            SemanticText {
                Layout.topMargin: 28
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Informe este código ao suporte"
                font.pixelSize: 16
                font.weight: Font.Medium
                color: Theme.colors.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            CodeBox {
                objectName: "codeBox"
                Layout.topMargin: 16
                Layout.fillWidth: true
                code: RemoteConfig.code
                loading: screen.loading
                failed: screen.failed
            }
            ColumnLayout {
                objectName: "failedText"
                visible: screen.failed
                Layout.topMargin: 20
                Layout.fillWidth: true
                spacing: 12
                SemanticText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: RemoteConfig.available ? "Não consegui falar com o servidor. Verifique a internet e tente de novo."
                                                 : "Nenhuma central configurada neste aparelho: não há com quem parear."
                    font.pixelSize: 12
                    color: Theme.colors.error
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                FilledButton {
                    objectName: "retryButton"
                    visible: RemoteConfig.available
                    text: "Tentar de novo"
                    onClicked: screen._start()
                }
            }
            ColumnLayout {
                objectName: "waitingRow"
                visible: !screen.failed && !screen.loading
                Layout.topMargin: 20
                Layout.fillWidth: true
                spacing: 8
                Row {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 10
                    BusyIndicator {
                        width: 16
                        height: 16
                        padding: 0
                        running: parent.visible
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.ignored: true
                    }
                    Label {
                        text: "Aguardando a configuração…"
                        color: Theme.colors.onSurfaceVariant
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Deixe esta tela aberta. Assim que o suporte confirmar, o app se configura sozinho."
                    font.pixelSize: 13
                    color: Theme.colors.onSurfaceVariant
                }
            }
            TextButton {
                objectName: "manualButton"
                Layout.topMargin: 28
                Layout.alignment: Qt.AlignHCenter
                text: "Tenho os dados — configurar manualmente"
                onClicked: screen._manual()
            }
        }
    }
}
