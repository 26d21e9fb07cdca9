pragma Singleton
import QtQuick

// The dialer's rules: which characters can be dialled, and what a key does.
QtObject {
    readonly property var _dialable: /^[0-9*#+]$/
    readonly property var keys: [
        { ch: "1", letters: "" }, { ch: "2", letters: "ABC" }, { ch: "3", letters: "DEF" },
        { ch: "4", letters: "GHI" }, { ch: "5", letters: "JKL" }, { ch: "6", letters: "MNO" },
        { ch: "7", letters: "PQRS" }, { ch: "8", letters: "TUV" }, { ch: "9", letters: "WXYZ" },
        { ch: "*", letters: "" }, { ch: "0", letters: "" }, { ch: "#", letters: "" }
    ]

    // True for one typed character that may be dialled: a digit, "*", "#" or "+".
    function dialable(ch) {
        return _dialable.test(ch);
    }
    // The dialable characters of a pasted text, in order.
    function dialableOf(text) {
        return String(text || "").replace(/[^0-9*#+]/g, "");
    }
    // What a hardware key event does to the typed number: { handled, number, call }.
    // `canCall` tells whether the phone is registered.
    function onKey(number, key, text, modifiers, canCall, clipboard) {
        const ctrl = (modifiers & Qt.ControlModifier) !== 0;
        if (ctrl && key === Qt.Key_V)
            return { handled: true, number: number + dialableOf(clipboard()), call: false };
        if (key === Qt.Key_Backspace)
            return { handled: true, number: number.slice(0, -1), call: false };
        if (key === Qt.Key_Escape)
            return { handled: true, number: "", call: false };
        if (key === Qt.Key_Return || key === Qt.Key_Enter)
            return { handled: true, number: number, call: canCall && number.length > 0 };
        if (ctrl)
            return { handled: false, number: number, call: false };
        if (text.length === 1 && dialable(text))
            return { handled: true, number: number + text, call: false };
        return { handled: false, number: number, call: false };
    }

    // What the mailbox button tells a screen reader.
    function voicemailText(waiting, count) {
        if (count > 0)
            return count === 1 ? "1 mensagem nova" : count + " mensagens novas";
        return waiting ? "Mensagens novas" : "Sem mensagens novas";
    }
}
