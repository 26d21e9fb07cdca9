import QtQuick
import QtTest
import Zadi.Ui
import Zadi.Services
import Zadi.Stage

// The audio settings on the stage's scripted audio host: the pickers and their default entry,
// devices coming and going while the screen is open, the microphone meter and the ringtone
// tests (one at a time, restarted or not when a device changes), failures and the mute warning.
TestCase {
    id: testCase
    name: "AudioSettings"
    when: windowShown
    visible: true
    width: 420
    height: 900

    QtObject {
        id: frame
        property var messages: []
        function showMessage(text) { messages = messages.concat([text]); }
    }

    Component {
        id: audioComponent
        AudioSettingsScreen {
            width: 420
            height: 900
        }
    }

    readonly property var headsetMic: ({ id: "headset_mic", label: "Microfone do headset" })
    readonly property var webcamMic: ({ id: "webcam_mic", label: "Microfone da webcam" })
    readonly property var speakers: ({ id: "speakers", label: "Alto-falantes" })
    readonly property var usbHeadset: ({ id: "usb_headset", label: "Headset USB" })

    function init() {
        Stage.reset();
        frame.messages = [];
        Navigator.window = frame;
    }
    function cleanup() {
        Navigator.window = null;
    }

    function make() {
        const screen = createTemporaryObject(audioComponent, testCase);
        verify(screen);
        waitForRendering(screen);
        return screen;
    }
    function section(screen, role) {
        return findChild(screen, role + "Section");
    }
    function picker(screen, role) {
        return findChild(section(screen, role), "picker");
    }
    function testButton(screen, role) {
        return findChild(section(screen, role), "testButton");
    }
    function texts(screen, role) {
        return picker(screen, role).entries.map(entry => entry.text);
    }
    function choose(screen, role, value) {
        const control = picker(screen, role);
        const index = control.entries.findIndex(entry => entry.value === value);
        verify(index >= 0, value);
        control.activated(index);
    }
    // The device ids the host was asked to start `method` on, oldest first.
    function startedOn(method) {
        return Stage.audioCalls(method).map(args => args.deviceId);
    }

    function test_pickerEntries() {
        const screen = make();
        compare(texts(screen, "input"), ["Padrão do sistema (Microfone da webcam)", "Microfone do headset", "Microfone da webcam"]);
        compare(texts(screen, "output"), ["Padrão do sistema (Alto-falantes)", "Alto-falantes", "Headset USB"]);
        compare(texts(screen, "ringer"), texts(screen, "output"));
        compare(picker(screen, "output").currentIndex, 0);
        choose(screen, "output", "usb_headset");
        tryCompare(picker(screen, "output"), "currentText", "Headset USB");
        compare(AudioDevices.chosen("output"), "usb_headset");
        compare(texts(screen, "output")[0], "Padrão do sistema (Headset USB)", "labelled with the device in use");
        compare(picker(screen, "ringer").currentIndex, 0, "other roles keep their choice");
    }

    // Plugged in or out while the screen is open, a device shows or goes within a second; an
    // unplugged choice shows as the default and is kept for when it comes back.
    function test_hotPlug() {
        const screen = make();
        choose(screen, "output", "usb_headset");
        tryCompare(picker(screen, "output"), "currentText", "Headset USB");
        const dock = { id: "dock", label: "Dock USB" };
        Stage.plugDevices([headsetMic, webcamMic], [speakers, dock]);
        Stage.advance(1000);
        tryCompare(picker(screen, "output"), "currentIndex", 0);
        compare(texts(screen, "output"), ["Padrão do sistema (Alto-falantes)", "Alto-falantes", "Dock USB"]);
        compare(AudioDevices.chosen("output"), "usb_headset");
        Stage.plugDevices([headsetMic, webcamMic], [speakers, usbHeadset]);
        Stage.advance(1000);
        tryCompare(picker(screen, "output"), "currentText", "Headset USB");
    }

    function test_longDeviceName() {
        const longName = "Alto-falante com um nome muito comprido ".repeat(13).slice(0, 500);
        Stage.plugDevices([headsetMic, webcamMic], [speakers, { id: "long", label: longName }]);
        Stage.advance(1000);
        const screen = make();
        choose(screen, "output", "long");
        tryCompare(picker(screen, "output"), "currentText", longName);
        waitForRendering(screen);
        const button = testButton(screen, "output");
        const corner = button.mapToItem(screen, button.width, 0);
        verify(corner.x <= screen.width, "the test button stays on the screen");
        verify(button.width > 40, "and keeps its label");
        verify(picker(screen, "output").width < screen.width);
    }

    function test_micMeter() {
        const screen = make();
        const meter = findChild(screen, "levelMeter");
        verify(!meter.visible);
        mouseClick(testButton(screen, "input"));
        tryCompare(testButton(screen, "input"), "text", "Parar");
        compare(startedOn("micTestStart"), ["webcam_mic"]);
        verify(meter.visible);
        for (const [reading, fill] of [[0.5, 0.5], [1.7, 1], [-0.2, 0]]) {
            Stage.audioReply("micLevel", reading);
            Stage.advance(80);
            tryCompare(screen, "level", reading);
            compare(meter.fill, fill);
        }
        mouseClick(testButton(screen, "input"));
        compare(testButton(screen, "input").text, "Testar");
        verify(!meter.visible);
        compare(screen.level, 0);
        tryVerify(() => Stage.audioCalls("micTestStop").length === 1);
        const reads = Stage.audioCalls("micLevel").length;
        Stage.advance(400);
        wait(0);
        compare(Stage.audioCalls("micLevel").length, reads, "the meter stops polling");
    }

    function test_ringtoneTest_data() {
        return [
            { tag: "call speaker", role: "output", device: "speakers" },
            { tag: "ringer", role: "ringer", device: "speakers" }
        ];
    }
    function test_ringtoneTest(data) {
        const screen = make();
        mouseClick(testButton(screen, data.role));
        tryCompare(testButton(screen, data.role), "text", "Parar");
        compare(startedOn("ringStart"), [data.device]);
        Stage.advance(5900);
        compare(testButton(screen, data.role).text, "Parar");
        Stage.advance(100);
        tryCompare(testButton(screen, data.role), "text", "Testar");
        tryVerify(() => Stage.audioCalls("ringStop").length === 1);
        mouseClick(testButton(screen, data.role));
        tryCompare(testButton(screen, data.role), "text", "Parar");
        mouseClick(testButton(screen, data.role));
        compare(testButton(screen, data.role).text, "Testar");
        tryVerify(() => Stage.audioCalls("ringStop").length === 2);
    }

    // The ringtone test and a call's ringing share the host's player: neither stops the
    // other, and the call's ringing wins.
    function test_callRingingWins() {
        const screen = make();
        mouseClick(testButton(screen, "ringer"));
        tryCompare(testButton(screen, "ringer"), "text", "Parar");
        Stage.callRinging(true);
        compare(startedOn("ringStart"), ["speakers", "speakers"]);
        tryCompare(testButton(screen, "ringer"), "text", "Testar", 1000, "the call took the player");
        Stage.advance(6000);
        screen.destroy();
        wait(0);
        compare(Stage.audioCalls("ringStop").length, 0, "the call still rings");

        const again = make();
        mouseClick(testButton(again, "output"));
        tryCompare(frame, "messages", ["Uma chamada está tocando agora."]);
        compare(Stage.audioCalls("ringStart").length, 2, "no test tone over the call's ringing");
        Stage.callRinging(false);
        compare(Stage.audioCalls("ringStop").length, 1);

        mouseClick(testButton(again, "output"));
        tryCompare(testButton(again, "output"), "text", "Parar");
        Stage.callRinging(false);
        compare(Stage.audioCalls("ringStop").length, 1, "a call's end leaves the test tone alone");
        mouseClick(testButton(again, "output"));
        tryVerify(() => Stage.audioCalls("ringStop").length === 2);
    }

    // Starting one test ends the one that runs.
    function test_oneTestAtATime() {
        const screen = make();
        mouseClick(testButton(screen, "input"));
        tryVerify(() => screen.micTesting);
        mouseClick(testButton(screen, "ringer"));
        tryCompare(screen, "playingRole", "ringer");
        verify(!screen.micTesting);
        compare(Stage.audioCalls("micTestStop").length, 1);
        mouseClick(testButton(screen, "output"));
        tryCompare(screen, "playingRole", "output");
        compare(Stage.audioCalls("ringStop").length, 1);
        mouseClick(testButton(screen, "input"));
        tryVerify(() => screen.micTesting);
        compare(screen.playingRole, "");
        compare(Stage.audioCalls("ringStop").length, 2);
    }

    function test_changeDeviceDuringTest_data() {
        return [
            { tag: "the microphone under test: restarted on it", test: "input", change: "input", to: "headset_mic",
              mic: ["webcam_mic", "headset_mic"], ring: [], micTesting: true, playing: "" },
            { tag: "the ringer while the microphone is tested: meter stopped", test: "input", change: "ringer", to: "usb_headset",
              mic: ["webcam_mic"], ring: [], micTesting: false, playing: "" },
            { tag: "the ringer under test: restarted on it", test: "ringer", change: "ringer", to: "usb_headset",
              mic: [], ring: ["speakers", "usb_headset"], micTesting: false, playing: "ringer" },
            { tag: "the call speaker while the ringer is tested: stopped", test: "ringer", change: "output", to: "usb_headset",
              mic: [], ring: ["speakers"], micTesting: false, playing: "" }
        ];
    }
    function test_changeDeviceDuringTest(data) {
        const screen = make();
        mouseClick(testButton(screen, data.test));
        tryVerify(() => screen.micTesting || screen.playingRole.length > 0);
        choose(screen, data.change, data.to);
        tryVerify(() => AudioDevices.chosen(data.change) === data.to);
        wait(0);
        tryCompare(screen, "micTesting", data.micTesting);
        tryCompare(screen, "playingRole", data.playing);
        compare(startedOn("micTestStart"), data.mic);
        compare(startedOn("ringStart"), data.ring);
    }

    function test_failedTests_data() {
        return [
            { tag: "microphone", role: "input", method: "micTestStart",
              message: "Não consegui abrir o microfone. Ele está em uso ou sem permissão no sistema?" },
            { tag: "ringtone", role: "output", method: "ringStart", message: "Não consegui tocar nesse dispositivo." }
        ];
    }
    function test_failedTests(data) {
        Stage.audioReply(data.method, false);
        const screen = make();
        mouseClick(testButton(screen, data.role));
        tryCompare(frame, "messages", [data.message]);
        compare(testButton(screen, data.role).text, "Testar");
        verify(!screen.micTesting);
        compare(screen.playingRole, "");
    }

    function test_mutedMicrophone_data() {
        return [
            { tag: "unmuted", unmutes: true, messages: [] },
            { tag: "the system refuses", unmutes: false,
              messages: ["Não consegui ativar o microfone. Ative nas configurações de som do sistema."] }
        ];
    }
    function test_mutedMicrophone(data) {
        Stage.audioReply("micInfo", { muted: true, volume: 0.8 });
        const screen = make();
        const strip = findChild(screen, "mutedStrip");
        tryVerify(() => strip.visible, 5000, "shown with no test running");
        Stage.audioReply("micSetMute", data.unmutes);
        if (data.unmutes)
            Stage.audioReply("micInfo", { muted: false, volume: 0.8 });
        mouseClick(findChild(strip, "unmuteButton"));
        tryVerify(() => Stage.audioCalls("micSetMute").length === 1);
        compare(Stage.audioCalls("micSetMute")[0].muted, false);
        tryCompare(frame, "messages", data.messages);
        tryCompare(strip, "visible", !data.unmutes);
    }

    function test_leavingEndsTests_data() {
        return [
            { tag: "microphone", role: "input", stop: "micTestStop" },
            { tag: "ringtone", role: "ringer", stop: "ringStop" }
        ];
    }
    function test_leavingEndsTests(data) {
        const screen = make();
        mouseClick(testButton(screen, data.role));
        tryVerify(() => screen.micTesting || screen.playingRole.length > 0);
        screen.destroy();
        tryVerify(() => Stage.audioCalls(data.stop).length === 1);
        const reads = Stage.audioCalls("micLevel").length;
        Stage.advance(7000);
        wait(0);
        compare(Stage.audioCalls("micLevel").length, reads);
        compare(Stage.audioCalls(data.stop).length, 1);
    }

    function test_refreshButton() {
        const screen = make();
        const before = Stage.audioCalls("devices").length;
        mouseClick(findChild(screen, "refreshButton"));
        tryVerify(() => Stage.audioCalls("devices").length === before + 1);
    }
}
