import QtQuick
import QtTest
import Zadi.Ui
import Zadi.Services
import Zadi.Stage

// The call screen on the stage's fake line: what each call state shows, the controls and what
// they ask of the call, the keypad, the transfer dialog and the quality indicator.
TestCase {
    id: testCase
    name: "CallScreen"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component {
        id: screenComponent
        CallScreen {
            width: 420
            height: 760
        }
    }

    function init() {
        Stage.reset();
        Stage.signIn("201", "Ana");
    }

    function make() {
        const screen = createTemporaryObject(screenComponent, testCase);
        verify(screen);
        waitForRendering(screen);
        return screen;
    }
    function showing(screen, name) {
        const item = findChild(screen, name);
        return item !== null && item.visible;
    }
    function press(screen, name) {
        const item = findChild(screen, name + "Circle");
        verify(item && item.visible, name);
        mouseClick(item);
    }
    function answeredCall(screen) {
        Stage.outgoing("Bruno Lima", "202");
        Stage.callEvent("progress");
        Stage.callEvent("confirmed");
        return make();
    }

    function test_initials_data() {
        return [
            { tag: "two words", name: "Maria da Silva", initials: "MS" },
            { tag: "one word", name: "joão", initials: "JO" },
            { tag: "digits", name: "201", initials: "20" },
            { tag: "empty", name: "", initials: "?" },
            { tag: "brackets only", name: "<>\"", initials: "?" },
            { tag: "combining accent", name: "e\u0301lia", initials: "E\u0301L" }
        ];
    }
    function test_initials(data) {
        compare(UiText.initials(data.name), data.initials);
    }

    // An incoming call rings with "Recusar" and "Atender"; Enter answers, and the status moves
    // to "Conectando…" and then the running duration.
    function test_incomingCallAnsweredWithEnter() {
        Stage.incoming("Carla", "203");
        const screen = make();
        verify(showing(screen, "incomingControls"));
        verify(!showing(screen, "activeControls"));
        compare(findChild(screen, "callStatus").text, "Chamada recebida");
        compare(findChild(screen, "remoteName").text, "Carla");
        verify(!showing(screen, "qualityRow"), "no quality before the call is connected");
        keyClick(Qt.Key_Return);
        tryVerify(() => Stage.callOps().indexOf("answer") >= 0, 1000, "Enter answered");
        Stage.callEvent("accepted");
        compare(findChild(screen, "callStatus").text, "Conectando…");
        verify(showing(screen, "activeControls"));
        Stage.callEvent("confirmed");
        compare(findChild(screen, "callStatus").text, "0:00");
        Stage.advance(61000);
        compare(findChild(screen, "callStatus").text, "1:01");
    }

    function test_rejectHangsUpTheRingingCall() {
        Stage.incoming("Carla", "203");
        const screen = make();
        press(screen, "reject");
        compare(Stage.callOps(), ["hangup"]);
    }

    // An outgoing call shows the active controls at once; Enter places nothing and answers
    // nothing there.
    function test_outgoingCallShowsTheActiveControlsAtOnce_data() {
        return [
            { tag: "starting", events: [], status: "Iniciando…" },
            { tag: "ringing", events: ["progress"], status: "Chamando…" }
        ];
    }
    function test_outgoingCallShowsTheActiveControlsAtOnce(data) {
        Stage.outgoing("", "202");
        for (const event of data.events)
            Stage.callEvent(event);
        const screen = make();
        verify(showing(screen, "activeControls"));
        compare(findChild(screen, "callStatus").text, data.status);
        keyClick(Qt.Key_Return);
        compare(Stage.callOps(), []);
    }

    // Mute and hold ask the call, and change their look only when the call reports the result.
    function test_toggleFollowsTheCallsReport_data() {
        return [
            { tag: "Mudo", name: "mute", op: "mute", on: "muted", off: "unmuted", undo: "unmute" },
            { tag: "Espera", name: "hold", op: "hold", on: "hold", off: "unhold", undo: "unhold" }
        ];
    }
    function test_toggleFollowsTheCallsReport(data) {
        const screen = answeredCall();
        const toggle = findChild(screen, data.name);
        verify(!toggle.on);
        press(screen, data.name);
        compare(Stage.callOps(), [data.op]);
        verify(!toggle.on, "not before the call reports it");
        Stage.callEvent(data.on, true);
        verify(toggle.on);
        press(screen, data.name);
        compare(Stage.callOps(), [data.op, data.undo]);
        Stage.callEvent(data.off, true);
        verify(!toggle.on);
    }

    // The far end's hold is told apart from ours: "Espera" stays ours to press.
    function test_holdByTheFarEnd() {
        const screen = answeredCall();
        Stage.callEvent("hold");
        compare(findChild(screen, "callStatus").text, "Em espera pelo outro lado");
        verify(!findChild(screen, "hold").on);
        press(screen, "hold");
        compare(Stage.callOps(), ["hold"]);
        Stage.callEvent("hold", true);
        verify(findChild(screen, "hold").on);
        compare(findChild(screen, "callStatus").text, "Em espera");
    }

    // The keypad sends each key pressed and each digit, "*" or "#" typed; other keys send nothing.
    function test_recordingShowsItsIndicatorAndStops() {
        const screen = answeredCall();
        verify(showing(screen, "record"));
        verify(!showing(screen, "recordingIndicator"));
        press(screen, "record");
        verify(SipService.isRecording);
        verify(showing(screen, "recordingIndicator"));
        compare(findChild(screen, "record").caption, "Parar");
        press(screen, "record");
        verify(!SipService.isRecording);
        verify(!showing(screen, "recordingIndicator"));
    }

    function test_beingTransferredShowsTheTargetAndWhoHandedUsOver() {
        const screen = answeredCall();
        verify(!showing(screen, "transferredBy"));
        Stage.transferredTo("Carla Dias", "209");
        tryCompare(findChild(screen, "remoteName"), "text", "Carla Dias");
        verify(showing(screen, "transferredBy"));
        compare(findChild(screen, "transferredBy").text, "Transferida por Bruno Lima");
        compare(findChild(screen, "callStatus").text, "Chamando…");
        Stage.callEvent("confirmed");
        verify(showing(screen, "transferredBy"), "stays while the call lasts");
    }

    function test_keypadSendsPressedAndTypedTones() {
        const screen = answeredCall();
        press(screen, "keypad");
        const sheet = findChild(screen, "dtmfSheet");
        tryVerify(() => sheet.opened);
        mouseClick(findChild(sheet.contentItem, "dtmf_5"));
        keyClick(Qt.Key_1);
        keyClick(Qt.Key_NumberSign, Qt.ShiftModifier);
        keyClick(Qt.Key_A);
        keyClick(Qt.Key_Plus);
        keyClick(Qt.Key_Asterisk);
        compare(Stage.callOps(), ["dtmf 5", "dtmf 1", "dtmf #", "dtmf *"]);
        compare(findChild(sheet.contentItem, "dtmfSent").text, "51#*");
        verify(sheet.visible, "the sheet stays open");
        keyClick(Qt.Key_Escape);
        tryVerify(() => !sheet.visible);
    }

    function test_transferDialog_data() {
        return [
            { tag: "blind", text: " 1001 ", button: "blindButton", refer: "sip:1001@pbx.example.com.br" },
            { tag: "blind, empty", text: "  ", button: "blindButton", refer: "" },
            { tag: "cancelled", text: "1001", button: "transferCancel", refer: "" },
            { tag: "attended", text: "1002", button: "attendedButton", consult: true }
        ];
    }
    function test_transferDialog(data) {
        const screen = answeredCall();
        press(screen, "transfer");
        const dialog = findChild(screen, "transferDialog");
        tryVerify(() => dialog.opened);
        const field = findChild(dialog, "transferTarget");
        tryVerify(() => field.activeFocus, 1000, "the field has the keyboard at once");
        field.text = data.text;
        mouseClick(findChild(dialog, data.button));
        tryVerify(() => !dialog.visible);
        wait(20);
        if (data.consult) {
            tryVerify(() => showing(screen, "consultControls"));
            compare(findChild(screen, "consultTarget").text, "Atendente: 1002");
        } else {
            compare(Stage.callOps(), data.refer ? ["refer " + data.refer] : []);
            verify(showing(screen, "activeControls"));
        }
    }

    // During a consultation "Transferir" stays grey and does nothing until the consulted party
    // answers; "Voltar" returns to the call.
    function test_consultationCompletesOnlyOnceAnswered() {
        const screen = answeredCall();
        Stage.consult("1002", false);
        verify(showing(screen, "consultControls"));
        compare(findChild(screen, "consultStatus").text, "Chamando atendente…");
        const complete = findChild(screen, "consultCompleteCircle");
        verify(!complete.enabled);
        compare(complete.fill, Tones.greyFill);
        screen.destroy();
        Stage.reset();
        Stage.signIn("201", "Ana");
        const answered = answeredCall();
        Stage.consult("1002", true);
        compare(findChild(answered, "consultStatus").text, "Em consulta");
        const active = findChild(answered, "consultCompleteCircle");
        verify(active.enabled);
        compare(active.fill, Tones.greenFill);
    }

    function test_volumeSliderSetsThePlaybackVolume() {
        const screen = answeredCall();
        const slider = findChild(screen, "volume");
        compare(slider.value, SipService.speakerVolume);
        mouseClick(slider, slider.width * 0.25, slider.height / 2);
        tryVerify(() => Math.abs(SipService.speakerVolume - slider.value) < 0.001 && slider.value < 0.4);
    }

    // The indicator follows the sampled statistics, and says so in words.
    function test_indicatorFollowsTheCallsStatistics() {
        Stage.outgoing("", "202");
        Stage.callStats(40, 5, 15, 85);
        Stage.callEvent("confirmed");
        const screen = make();
        verify(showing(screen, "qualityRow"));
        Stage.advance(1000);
        tryCompare(findChild(screen, "quality"), "spoken", "Qualidade da chamada: ruim");
        Stage.callStats(20, 2, 0, 500);
        Stage.advance(10000);
        tryCompare(findChild(screen, "quality"), "spoken", "Qualidade da chamada: ótima");
    }

    // A call without the sound server's echo canceller says so under the quality; one with it
    // says nothing.
    function test_echoNotice_data() {
        return [
            { tag: "sound server", canceller: "sound-server", notice: "" },
            { tag: "turned off", canceller: "off", notice: "" },
            { tag: "engine", canceller: "engine", notice: "Cancelamento de eco reduzido" },
            { tag: "none", canceller: "none", notice: "Sem cancelamento de eco" }
        ];
    }
    function test_echoNotice(data) {
        Stage.outgoing("", "202");
        Stage.callStats(20, 2, 0, 500, data.canceller);
        Stage.callEvent("confirmed");
        const screen = make();
        Stage.advance(1000);
        const notice = findChild(screen, "echoNotice");
        tryCompare(notice, "text", data.notice);
        compare(notice.visible, data.notice.length > 0);
    }
}
