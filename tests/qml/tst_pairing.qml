import QtQuick
import QtTest
import Zadi.Ui
import Zadi.Services
import Zadi.Stage

TestCase {
    id: testCase
    name: "Pairing"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component {
        id: boxComponent
        CodeBox {
            width: 380
        }
    }
    Component {
        id: pairingComponent
        PairingScreen {
            width: 420
            height: 760
        }
    }

    function test_espacado_data() {
        return [
            { tag: "six", code: "123456", shown: "123 456" },
            { tag: "five", code: "12345", shown: "12345" },
            { tag: "eight", code: "12345678", shown: "12345678" },
            { tag: "letters", code: "AB12CD", shown: "AB1 2CD" }
        ];
    }
    function test_espacado(data) {
        compare(CodeRules.espacado(data.code), data.shown);
    }

    function test_codeBoxStates_data() {
        return [
            { tag: "requesting", code: "", loading: true, failed: false, text: null, copy: false },
            { tag: "code", code: "123456", loading: false, failed: false, text: "123 456", copy: true },
            { tag: "already bound", code: "", loading: false, failed: false, text: "——————", copy: false },
            { tag: "failed", code: "123456", loading: false, failed: true, text: "——————", copy: false }
        ];
    }
    function test_codeBoxStates(data) {
        const box = createTemporaryObject(boxComponent, testCase,
                                          { code: data.code, loading: data.loading, failed: data.failed });
        const text = findChild(box, "codeText");
        compare(text.visible, data.text !== null);
        if (data.text !== null)
            compare(text.text, data.text);
        compare(findChild(box, "copyButton").visible, data.copy);
    }

    function test_copyPutsTheCodeWithoutTheBlank() {
        const box = createTemporaryObject(boxComponent, testCase, { code: "654321" });
        Clipboard.setText("");
        mouseClick(findChild(box, "copyButton"));
        compare(Clipboard.text(), "654321");
    }

    // Without a central server there is no one to ask: the screen says so plainly, with no
    // network error and no retry, and the manual option stays.
    function test_withoutServerItSaysSo() {
        const screen = createTemporaryObject(pairingComponent, testCase);
        compare(RemoteConfig.available, false);
        tryVerify(() => screen.failed && !screen.loading);
        compare(findChild(screen, "codeText").text, "——————");
        const reason = findChild(screen, "failedText");
        verify(reason.visible);
        compare(reason.children[0].text, "Nenhuma central configurada neste aparelho: não há com quem parear.");
        verify(!findChild(screen, "retryButton").visible);
        verify(!findChild(screen, "waitingRow").visible);
        verify(findChild(screen, "manualButton").visible);
    }
}
