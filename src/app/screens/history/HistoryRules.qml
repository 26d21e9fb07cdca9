pragma Singleton
import QtQuick
import Zadi.Ui

// How the history tab words a recorded call.
QtObject {
    function _two(n) {
        return (n < 10 ? "0" : "") + n;
    }
    // The file: URL of a local path, each part escaped ("#", "?" and "%" included).
    function fileUrl(path) {
        return "file://" + path.split("/").map(encodeURIComponent).join("/");
    }
    // "Hoje 09:05" on today's date, else "03/11 14:30" (local time, never the year).
    function fmtTime(time, now) {
        const t = new Date(time);
        const clock = _two(t.getHours()) + ":" + _two(t.getMinutes());
        if (t.getFullYear() === now.getFullYear() && t.getMonth() === now.getMonth() && t.getDate() === now.getDate())
            return "Hoje " + clock;
        return _two(t.getDate()) + "/" + _two(t.getMonth() + 1) + " " + clock;
    }
    // 0:07, 12:30, 1:02:09 from whole seconds (truncated).
    function fmtDur(seconds) {
        return UiText.duration(Math.floor(seconds));
    }
    // "outgoing", "incoming" (answered) or "missed".
    function kind(entry) {
        if (entry.direction !== "incoming")
            return "outgoing";
        return entry.connected ? "incoming" : "missed";
    }
    function subtitle(entry, now) {
        const when = fmtTime(entry.time, now);
        return entry.connected ? when + " · " + fmtDur(entry.durationMs / 1000) : when;
    }
    readonly property var kindWords: ({ outgoing: "Chamada feita", incoming: "Chamada recebida", missed: "Chamada perdida" })
}
