import QtQuick
import QtTest
import Zadi.Ui
import Zadi.Services
import Zadi.Stage

TestCase {
    id: testCase
    name: "Dialer"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component {
        id: dialerComponent
        DialerScreen {
            width: 420
            height: 680
        }
    }

    function init() {
        Stage.reset();
    }

    function makeDialer() {
        const dialer = createTemporaryObject(dialerComponent, testCase);
        verify(dialer);
        waitForRendering(dialer);
        return dialer;
    }

    function test_dialable_data() {
        return [
            { tag: "digit", ch: "7", ok: true }, { tag: "star", ch: "*", ok: true },
            { tag: "hash", ch: "#", ok: true }, { tag: "plus", ch: "+", ok: true },
            { tag: "letter", ch: "a", ok: false }, { tag: "space", ch: " ", ok: false },
            { tag: "hyphen", ch: "-", ok: false }, { tag: "two characters", ch: "12", ok: false },
            { tag: "empty", ch: "", ok: false }, { tag: "arabic digit", ch: "٣", ok: false }
        ];
    }
    function test_dialable(data) {
        compare(DialerRules.dialable(data.ch), data.ok);
    }

    function test_pasteKeepsDialableCharacters_data() {
        return [
            { tag: "formatted number", text: "+55 (11) 4000-1234", kept: "+551140001234" },
            { tag: "nothing dialable", text: "liga pra mim", kept: "" },
            { tag: "star and hash", text: "*72#", kept: "*72#" },
            { tag: "control characters", text: "20\u0000\u00072\n", kept: "202" },
            { tag: "empty", text: "", kept: "" }
        ];
    }
    function test_pasteKeepsDialableCharacters(data) {
        compare(DialerRules.dialableOf(data.text), data.kept);
    }

    // Each row: keys pressed (with modifiers) on a dialer holding `before`, while registered or
    // not, and what it then holds, whether a call was placed and whether the key passed on.
    function test_keyboard_data() {
        return [
            { tag: "digits", before: "", keys: [Qt.Key_2, Qt.Key_0, Qt.Key_2], after: "202" },
            { tag: "star and hash", before: "", keys: [Qt.Key_Asterisk, Qt.Key_NumberSign], after: "*#" },
            { tag: "plus typed", before: "", keys: [Qt.Key_Plus], after: "+" },
            { tag: "letter ignored", before: "1", keys: [Qt.Key_A], after: "1", passed: true },
            { tag: "space ignored", before: "1", keys: [Qt.Key_Space], after: "1", passed: true },
            { tag: "backspace", before: "123", keys: [Qt.Key_Backspace], after: "12" },
            { tag: "backspace on empty", before: "", keys: [Qt.Key_Backspace], after: "" },
            { tag: "escape clears", before: "12345", keys: [Qt.Key_Escape], after: "" },
            { tag: "ctrl+backspace acts as backspace", before: "12", keys: [Qt.Key_Backspace], ctrl: true, after: "1" },
            { tag: "ctrl+digit passes on", before: "1", keys: [Qt.Key_5], ctrl: true, after: "1", passed: true },
            { tag: "enter calls", before: "202", keys: [Qt.Key_Return], registered: true, after: "202", called: "202" },
            { tag: "keypad enter calls", before: "202", keys: [Qt.Key_Enter], registered: true, after: "202", called: "202" },
            { tag: "enter on empty", before: "", keys: [Qt.Key_Return], registered: true, after: "" },
            { tag: "enter while not registered", before: "202", keys: [Qt.Key_Return], registered: false, after: "202" }
        ];
    }
    function test_keyboard(data) {
        Stage.signIn("201", "Ana", data.registered === false ? "failed" : "registered");
        const dialer = makeDialer();
        dialer.number = data.before;
        const focus = findChild(dialer, "dialerFocus");
        tryVerify(() => focus.activeFocus, 1000, "the dialer has the keyboard when shown");
        for (const key of data.keys)
            keyClick(key, data.ctrl ? Qt.ControlModifier : Qt.NoModifier);
        compare(dialer.number, data.after);
        wait(0);
        const placed = Stage.placed();
        compare(placed.length, data.called ? 1 : 0, "calls placed: " + placed);
        if (data.called)
            compare(placed[0], "sip:" + data.called + "@pbx.example.com.br");
    }

    function test_pasteAppendsBehindTypedDigits() {
        const dialer = makeDialer();
        dialer.number = "0";
        Clipboard.setText("+55 (11) 4000-1234");
        keyClick(Qt.Key_V, Qt.ControlModifier);
        compare(dialer.number, "0+551140001234");
        Clipboard.setText("sem número");
        keyClick(Qt.Key_V, Qt.ControlModifier);
        compare(dialer.number, "0+551140001234");
    }

    function test_callButtonOnlyWhenRegisteredWithANumber_data() {
        return [
            { tag: "registered with number", registration: "registered", number: "202", enabled: true },
            { tag: "registered, empty", registration: "registered", number: "", enabled: false },
            { tag: "failed registration", registration: "failed", number: "202", enabled: false }
        ];
    }
    function test_callButtonOnlyWhenRegisteredWithANumber(data) {
        Stage.signIn("201", "Ana", data.registration);
        const dialer = makeDialer();
        dialer.number = data.number;
        const button = findChild(dialer, "callButton");
        compare(button.enabled, data.enabled);
        mouseClick(button);
        wait(0);
        compare(Stage.placed().length, data.enabled ? 1 : 0);
        compare(dialer.number, data.number, "the number stays after a call");
    }

    function test_statusPillColours_data() {
        return [
            { tag: "registered", registration: "registered", text: "Online", tone: "green" },
            { tag: "registering", registration: "", text: "Registrando…", tone: "orange" },
            { tag: "failed", registration: "failed", text: "Falha no registro", tone: "error" }
        ];
    }
    function test_statusPillColours(data) {
        Stage.signIn("201", "Ana", data.registration);
        const dialer = makeDialer();
        const pill = findChild(dialer, "statusPill");
        compare(pill.text, data.text);
        const expected = data.tone === "green" ? Tones.green : data.tone === "orange" ? Tones.orange : Theme.colors.error;
        verify(Qt.colorEqual(pill.tone, expected), "pill tone " + pill.tone);
    }

    function test_padKeysAndBackspaceButton() {
        const dialer = makeDialer();
        verify(!findChild(dialer, "backspaceButton").visible, "no backspace while empty");
        const keys = [];
        for (const ch of ["2", "0", "#"]) {
            // The pad's keys are buttons named by their character.
            const key = findChildByName(dialer, ch);
            verify(key, "key " + ch);
            mouseClick(key);
        }
        compare(dialer.number, "20#");
        const backspace = findChild(dialer, "backspaceButton");
        verify(backspace.visible);
        mouseClick(backspace);
        compare(dialer.number, "20");
        keyClick(Qt.Key_5);
        compare(dialer.number, "205", "the keyboard still reaches the dialer after a click");
    }

    function findChildByName(item, name) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i];
            if (child.character === name)
                return child;
            const found = findChildByName(child, name);
            if (found)
                return found;
        }
        return null;
    }

    // The mailbox button appears once the server tells of a mailbox, counts the new voice
    // messages, and dials the mailbox's address.
    function test_voicemailButtonCountsAndDials() {
        Stage.signIn("201", "Ana");
        const dialer = makeDialer();
        const button = findChild(dialer, "voicemailButton");
        verify(!button.visible, "no mailbox known yet");
        Stage.voicemail(true, 3, "sip:*97@pbx.example.com.br");
        verify(button.visible && button.enabled);
        const badge = findChild(dialer, "voicemailBadge");
        verify(badge.visible);
        compare(badge.children[0].text, "3");
        compare(button.Accessible.description, "3 mensagens novas");
        mouseClick(button);
        tryVerify(() => Stage.placed().length === 1);
        compare(Stage.placed()[0], "sip:*97@pbx.example.com.br");

        Stage.voicemail(true, 120, "");
        compare(badge.children[0].text, "99+");
        Stage.voicemail(true, -1, "");
        verify(badge.visible, "waiting without a count: a dot");
        compare(badge.children[0].visible, false);
        Stage.voicemail(false, 0, "");
        verify(!badge.visible);
        verify(button.visible, "the known mailbox can still be dialled");
        compare(button.Accessible.description, "Sem mensagens novas");
    }
}
