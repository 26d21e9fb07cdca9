import QtQuick
import QtTest
import Zadi.Ui
import Zadi.Services
import Zadi.Stage

TestCase {
    id: testCase
    name: "History"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component {
        id: historyComponent
        HistoryScreen {
            width: 420
            height: 760
        }
    }

    function init() {
        Stage.reset();
    }

    function makeScreen() {
        const screen = createTemporaryObject(historyComponent, testCase);
        verify(screen);
        waitForRendering(screen);
        return screen;
    }

    // The rows in list order.
    function rows(screen) {
        const list = findChild(screen, "historyList");
        const found = [];
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain);
            found.push(findChild(list.itemAtIndex(i), "historyRow"));
        }
        return found;
    }

    function test_fmtTime_data() {
        const now = new Date(2024, 10, 3, 15, 0);
        return [
            { tag: "today", time: new Date(2024, 10, 3, 9, 5), now: now, text: "Hoje 09:05" },
            { tag: "today at midnight", time: new Date(2024, 10, 3, 0, 0), now: now, text: "Hoje 00:00" },
            { tag: "yesterday, same clock time", time: new Date(2024, 10, 2, 15, 0), now: now, text: "02/11 15:00" },
            { tag: "same day a year ago", time: new Date(2023, 10, 3, 14, 30), now: now, text: "03/11 14:30" },
            { tag: "same day another month", time: new Date(2024, 9, 3, 8, 7), now: now, text: "03/10 08:07" }
        ];
    }
    function test_fmtTime(data) {
        compare(HistoryRules.fmtTime(data.time, data.now), data.text);
    }

    function test_fmtDur_data() {
        return [
            { tag: "seconds", seconds: 7, text: "0:07" },
            { tag: "fraction truncated", seconds: 59.9, text: "0:59" },
            { tag: "minutes", seconds: 750, text: "12:30" },
            { tag: "just under an hour", seconds: 3599, text: "59:59" },
            { tag: "an hour", seconds: 3600, text: "1:00:00" },
            { tag: "61 min 5 s", seconds: 3665, text: "1:01:05" },
            { tag: "many hours", seconds: 36 * 3600 + 9, text: "36:00:09" }
        ];
    }
    function test_fmtDur(data) {
        compare(HistoryRules.fmtDur(data.seconds), data.text);
    }

    // Calls recorded by the telephony service, shown newest first with their kind, colours and
    // whether a duration shows.
    // A recorded call's row offers its file; the URL keeps every character of the path.
    function test_aRecordedCallOffersItsFile() {
        Stage.signIn("201", "Ana");
        Stage.pastCall("incoming", "Carla", "204", 10, 60);
        Stage.outgoing("Bruno Lima", "202");
        Stage.callEvent("confirmed");
        SipService.toggleRecording();
        verify(SipService.isRecording);
        Stage.callEvent("ended");
        const shown = rows(makeScreen());
        compare(shown.length, 2);
        verify(findChild(shown[0], "recordingButton").visible);
        verify(shown[0].entry.recording.endsWith(" 202.ogg"), shown[0].entry.recording);
        verify(!findChild(shown[1], "recordingButton").visible);
        compare(HistoryRules.fileUrl("/home/ana/Música/a #1?.ogg"),
                "file:///home/ana/M%C3%BAsica/a%20%231%3F.ogg");
    }

    function test_rowsTellTheKindOfCall() {
        Stage.signIn("201", "Ana");
        Stage.pastCall("unanswered", "", "300", 0, 60);
        Stage.pastCall("missed", "Bruno Lima", "203", 0, 60);
        Stage.pastCall("incoming", "Carla", "204", 42, 60);
        const screen = makeScreen();
        const shown = rows(screen);
        compare(shown.length, 3);
        const expected = [
            { label: "Carla", kind: "incoming", tone: Tones.green, title: Theme.colors.onSurface, duration: " · 0:42" },
            { label: "Bruno Lima", kind: "missed", tone: Theme.colors.error, title: Theme.colors.error, duration: "" },
            { label: "300", kind: "outgoing", tone: Theme.colors.primary, title: Theme.colors.onSurface, duration: "" }
        ];
        for (let i = 0; i < expected.length; ++i) {
            const row = shown[i], want = expected[i];
            compare(row.entry.label, want.label);
            compare(row.kind, want.kind);
            verify(Qt.colorEqual(row.tone, want.tone), want.label + " tone " + row.tone);
            verify(Qt.colorEqual(findChild(row, "title").color, want.title), want.label + " title colour");
            verify(row.subtitle.startsWith("Hoje "), row.subtitle);
            compare(row.subtitle.indexOf(" · ") >= 0 ? row.subtitle.substring(row.subtitle.indexOf(" · ")) : "",
                    want.duration);
        }
    }

    function test_oldCallShowsItsDate() {
        Stage.signIn("201", "Ana");
        Stage.pastCall("incoming", "Carla", "204", 10, 24 * 3600);
        const row = rows(makeScreen())[0];
        verify(/^\d\d\/\d\d \d\d:\d\d · 0:10$/.test(row.subtitle), row.subtitle);
    }

    function test_callBackWhileRegistered_data() {
        return [
            { tag: "row", control: "row", registration: "registered", placed: 1 },
            { tag: "call button", control: "redialButton", registration: "registered", placed: 1 },
            { tag: "row, not registered", control: "row", registration: "failed", placed: 0 },
            { tag: "call button, not registered", control: "redialButton", registration: "failed", placed: 0 }
        ];
    }
    function test_callBackWhileRegistered(data) {
        Stage.signIn("201", "Ana");
        Stage.pastCall("missed", "Bruno", "203", 0, 5);
        Stage.registration(data.registration);
        const row = rows(makeScreen())[0];
        const control = data.control === "row" ? row : findChild(row, data.control);
        if (data.control !== "row")
            compare(control.enabled, data.placed > 0);
        mouseClick(control, control.width / 2, control.height / 2);
        wait(0);
        compare(Stage.placed(), data.placed ? ["sip:203@pbx.example.com.br"] : []);
    }

    function test_enterOnAFocusedRowCallsBack() {
        Stage.signIn("201", "Ana");
        Stage.pastCall("outgoing", "", "205", 3, 5);
        const screen = makeScreen();
        const list = findChild(screen, "historyList");
        list.forceActiveFocus();
        verify(rows(screen)[0].activeFocus, "the first row takes the keyboard");
        keyClick(Qt.Key_Return);
        wait(0);
        compare(Stage.placed(), ["sip:205@pbx.example.com.br"]);
    }

    // Unregistered, the rows still take the keyboard (and are read out); Enter then calls no one.
    function test_theKeyboardReachesTheRowsWhileNotRegistered() {
        Stage.signIn("201", "Ana");
        Stage.pastCall("outgoing", "", "205", 3, 5);
        Stage.registration("failed");
        const screen = makeScreen();
        findChild(screen, "historyList").forceActiveFocus();
        verify(rows(screen)[0].activeFocus, "the first row takes the keyboard");
        keyClick(Qt.Key_Return);
        wait(0);
        compare(Stage.placed(), []);
    }

    // A window left open over midnight: yesterday's calls no longer read "Hoje".
    function test_todayBecomesADateAtMidnight() {
        Stage.signIn("201", "Ana");
        Stage.pastCall("incoming", "Carla", "204", 10, 5);
        const screen = makeScreen();
        const row = rows(screen)[0];
        verify(row.subtitle.startsWith("Hoje "), row.subtitle);
        const now = new Date(Stage.now());
        const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
        Stage.advance(midnight.getTime() - now.getTime() + 61000);
        tryVerify(() => /^\d\d\/\d\d \d\d:\d\d · 0:10$/.test(row.subtitle), 1000, row.subtitle);
    }

    // A new call is one row more at the top: the other rows, the scroll position and the row
    // that has the keyboard stay.
    function test_aNewCallKeepsTheListsPlace() {
        Stage.signIn("201", "Ana");
        for (let i = 0; i < 30; ++i)
            Stage.pastCall("incoming", "Contato " + i, String(300 + i), 5, 5);
        const screen = makeScreen();
        const list = findChild(screen, "historyList");
        list.forceActiveFocus();
        list.currentIndex = 12;
        list.positionViewAtIndex(12, ListView.Center);
        const current = list.itemAtIndex(12);
        const label = current.children[0].entry.label;
        const contentY = list.contentY;
        Stage.pastCall("missed", "Nova", "400", 0, 5);
        tryCompare(list, "count", 31);
        tryCompare(list, "currentIndex", 13, 1000, "the keyboard's row");
        verify(list.itemAtIndex(13) === current, "the rows were built again");
        compare(current.children[0].entry.label, label);
        verify(Math.abs(list.contentY - contentY) <= 73, "the list scrolled away: " + list.contentY + " from " + contentY);
    }

    function test_clearingEmptiesTheListAndRemovesTheAction() {
        Stage.signIn("201", "Ana");
        const screen = makeScreen();
        const clear = findChild(screen, "clearHistoryButton");
        const empty = findChild(screen, "historyEmpty");
        verify(!clear.visible, "no action on an empty history");
        verify(empty.visible);
        Stage.pastCall("incoming", "Carla", "204", 42, 5);
        tryVerify(() => clear.visible);
        verify(!empty.visible);
        mouseClick(clear);
        tryCompare(SipService.history, "length", 0);
        tryVerify(() => !clear.visible);
        verify(!clear.visible);
        verify(empty.visible);
    }
}
