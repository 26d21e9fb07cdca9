import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui
import Zadi.Services

// The audio settings: microphone, call speaker and ringer chosen and tested, the microphone's
// level meter and the warning when the system has muted it. At most one test runs at a time;
// leaving the screen ends it.
ScreenPage {
    id: screen

    property bool micTesting: false
    property real level: 0
    // "output" or "ringer" while that role's test ringtone plays, else "".
    property string playingRole: ""
    // Shared with the answers still on their way: they do nothing more once the screen has gone.
    readonly property var _session: ({ gone: false })
    readonly property var outputs: AudioDevices.outputs
    readonly property var inputs: AudioDevices.inputs

    objectName: "AudioSettingsScreen"
    title: "Áudio"

    actions: IconButton {
        objectName: "refreshButton"
        glyph: Icons.refresh
        tip: "Atualizar dispositivos"
        onClicked: AudioDevices.refreshDevices()
    }

    Component.onCompleted: AudioDevices.refreshDevices()
    Component.onDestruction: {
        _session.gone = true;
        _stopMic();
        _stopPlay();
    }

    function _entries(role, devices) {
        return AudioRules.entries(devices, AudioDevices.labelOf(AudioDevices.effective(role)));
    }
    function _pick(role, value) {
        const restartMic = micTesting && role === "input";
        const restartPlay = playingRole === role;
        _stopMic();
        _stopPlay();
        const session = _session;
        AudioDevices.selectDevice(role, value).then(() => {
            if (session.gone)
                return;
            if (restartMic)
                _toggleMic();
            if (restartPlay)
                _togglePlay(role);
        });
    }
    function _toggleMic() {
        if (micTesting) {
            _stopMic();
            return;
        }
        const session = _session;
        AudioDevices.startMicTest(AudioDevices.effective("input")).then(started => {
            if (session.gone) {
                // Nobody is left to close it.
                if (started)
                    AudioDevices.stopMicTest();
                return;
            }
            if (started) {
                micTesting = true;
                levelTimer.start();
            } else {
                Navigator.message("Não consegui abrir o microfone. Ele está em uso ou sem permissão no sistema?");
            }
        });
    }
    function _stopMic() {
        levelTimer.stop();
        if (micTesting)
            AudioDevices.stopMicTest();
        micTesting = false;
        level = 0;
    }
    function _togglePlay(role) {
        if (playingRole === role) {
            _stopPlay();
            return;
        }
        _stopPlay();
        const session = _session;
        AudioDevices.startRing(AudioDevices.effective(role)).then(started => {
            if (session.gone) {
                if (started)
                    AudioDevices.stopRing();
                return;
            }
            if (started) {
                playingRole = role;
                playTimer.restart();
            } else if (AudioDevices.callRinging) {
                Navigator.message("Uma chamada está tocando agora.");
            } else {
                Navigator.message("Não consegui tocar nesse dispositivo.");
            }
        });
    }
    function _stopPlay() {
        playTimer.stop();
        if (playingRole.length > 0)
            AudioDevices.stopRing();
        playingRole = "";
    }
    function _unmute() {
        const session = _session;
        AudioDevices.unmuteMic().then(unmuted => {
            if (!unmuted && !session.gone)
                Navigator.message("Não consegui ativar o microfone. Ative nas configurações de som do sistema.");
        });
    }

    ClockTimer {
        id: levelTimer
        interval: 80
        repeat: true
        onTriggered: {
            const session = screen._session;
            AudioDevices.readMicLevel().then(value => {
                if (!session.gone && screen.micTesting)
                    screen.level = value;
            });
        }
    }
    // A call began to ring: its ringtone took the player over, and the test is over.
    Connections {
        target: AudioDevices
        function onRingTestEnded() {
            playTimer.stop();
            screen.playingRole = "";
        }
    }
    ClockTimer {
        id: playTimer
        interval: 6000
        onTriggered: screen._stopPlay()
    }

    FocusFlickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40
        ColumnLayout {
            id: column
            width: Math.min(460, parent.width - 32)
            x: (parent.width - width) / 2
            y: 16
            spacing: 16

            AudioSection {
                objectName: "inputSection"
                Layout.fillWidth: true
                glyph: Icons.mic
                title: "Microfone"
                description: "Por onde você fala"
                footerShown: screen.micTesting || AudioDevices.micMuted
                entries: screen._entries("input", screen.inputs)
                value: AudioRules.currentValue(AudioDevices.chosen("input"), screen.inputs)
                onPicked: value => screen._pick("input", value)
                testText: screen.micTesting ? "Parar" : "Testar"
                testGlyph: screen.micTesting ? Icons.stop : Icons.equalizer
                onTestClicked: {
                    screen._stopPlay();
                    screen._toggleMic();
                }
                MicMutedStrip {
                    objectName: "mutedStrip"
                    Layout.fillWidth: true
                    visible: AudioDevices.micMuted
                    onUnmuteRequested: screen._unmute()
                }
                LevelMeter {
                    objectName: "levelMeter"
                    Layout.fillWidth: true
                    visible: screen.micTesting
                    level: screen.level
                }
            }
            AudioSection {
                objectName: "outputSection"
                Layout.fillWidth: true
                glyph: Icons.headset
                title: "Alto-falante da chamada"
                description: "Onde você ouve a ligação"
                entries: screen._entries("output", screen.outputs)
                value: AudioRules.currentValue(AudioDevices.chosen("output"), screen.outputs)
                onPicked: value => screen._pick("output", value)
                testText: screen.playingRole === "output" ? "Parar" : "Testar"
                testGlyph: screen.playingRole === "output" ? Icons.stop : Icons.play
                onTestClicked: {
                    screen._stopMic();
                    screen._togglePlay("output");
                }
            }
            AudioSection {
                objectName: "ringerSection"
                Layout.fillWidth: true
                glyph: Icons.ringing
                title: "Campainha"
                description: "Onde toca quando alguém liga"
                entries: screen._entries("ringer", screen.outputs)
                value: AudioRules.currentValue(AudioDevices.chosen("ringer"), screen.outputs)
                onPicked: value => screen._pick("ringer", value)
                testText: screen.playingRole === "ringer" ? "Parar" : "Testar"
                testGlyph: screen.playingRole === "ringer" ? Icons.stop : Icons.play
                onTestClicked: {
                    screen._stopMic();
                    screen._togglePlay("ringer");
                }
            }
        }
    }
}
