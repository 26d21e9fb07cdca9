pragma Singleton
import QtQuick
import Zadi.Ui

// How the busy-lamp panel words and lays out its lamps.
QtObject {
    // Grid columns for the application window's width.
    function columnsFor(windowWidth) {
        return windowWidth >= 900 ? 4 : windowWidth >= 600 ? 3 : 2;
    }
    // 01:05, 1:02:05, 10:00:00 from milliseconds (cut to whole seconds).
    function fmtDur(ms) {
        return UiText.duration(Math.floor(ms / 1000), true);
    }
    readonly property var stateWords: ({ idle: "Livre", ringing: "Tocando", busy: "Em chamada", offline: "Offline", unknown: "—" })
    // The state line of a lamp; a busy lamp whose start is known (since > 0) adds the elapsed time.
    function stateText(state, since, now) {
        const words = stateWords[state] || stateWords.unknown;
        return state === "busy" && since > 0 ? words + "  ·  " + fmtDur(now - since) : words;
    }
    // The peer line shows only for a ringing or busy lamp with a known peer.
    function showsPeer(state, peer) {
        return peer.length > 0 && (state === "busy" || state === "ringing");
    }
    // What a screen reader says of a lamp: never its colour alone.
    function spokenName(ext, state, stateLine, peer) {
        const words = state === "unknown" ? "estado desconhecido" : stateLine;
        return "Ramal " + ext + ", " + words + (showsPeer(state, peer) ? ", com " + peer : "");
    }
    // The dialog's text in the pieces handed to the service (which drops blanks and repeats).
    function splitExts(text) {
        return text.split(/[,\s]+/);
    }
}
