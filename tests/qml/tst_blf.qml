import QtQuick
import QtQuick.Controls
import QtTest
import Zadi.Ui
import Zadi.Services
import Zadi.Stage

// The busy-lamp panel: its wording rules, the lamps as the telephony service reports them, the
// running time of a call, calling from a lamp, and editing the monitored list.
TestCase {
    id: testCase
    name: "BusyLampPanel"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component {
        id: panelComponent
        BlfScreen {
            width: 420
            height: 760
        }
    }
    Component {
        id: tileComponent
        BlfTile {
            width: 200
            height: 100
        }
    }

    function init() {
        Stage.reset();
    }

    function makePanel() {
        const screen = createTemporaryObject(panelComponent, testCase);
        verify(screen);
        waitForRendering(screen);
        return screen;
    }
    function watching(exts) {
        Stage.signIn("201", "Ana");
        SipService.changeBlfExts(exts);
        compare(SipService.blfExts, exts);
    }
    function tiles(screen) {
        const grid = findChild(screen, "lampGrid");
        const found = [];
        for (let i = 0; i < grid.count; ++i) {
            grid.positionViewAtIndex(i, GridView.Contain);
            found.push(grid.itemAtIndex(i));
        }
        return found;
    }
    function line(tile, name) {
        return findChild(tile, name);
    }
    function openEditor(screen, buttonName) {
        mouseClick(findChild(screen, buttonName));
        const dialog = findChild(screen, "blfEditDialog");
        tryVerify(() => dialog.opened);
        return dialog;
    }

    function test_fmtDur_data() {
        return [
            { tag: "nothing", ms: 0, text: "00:00" },
            { tag: "65 s", ms: 65000, text: "01:05" },
            { tag: "fraction cut", ms: 59999, text: "00:59" },
            { tag: "just under an hour", ms: 3599000, text: "59:59" },
            { tag: "3725 s", ms: 3725000, text: "1:02:05" },
            { tag: "ten hours", ms: 36000000, text: "10:00:00" },
            { tag: "clock behind the start", ms: -5000, text: "00:00" }
        ];
    }
    function test_fmtDur(data) {
        compare(BlfRules.fmtDur(data.ms), data.text);
    }

    function test_columns_data() {
        return [
            { tag: "599", width: 599, columns: 2 },
            { tag: "600", width: 600, columns: 3 },
            { tag: "899", width: 899, columns: 3 },
            { tag: "900", width: 900, columns: 4 },
            { tag: "1600", width: 1600, columns: 4 }
        ];
    }
    function test_columns(data) {
        compare(BlfRules.columnsFor(data.width), data.columns);
    }

    // Each state's colour, text and peer line; the state is never told by colour alone.
    function test_tile_data() {
        return [
            { tag: "idle", state: "idle", peer: "Maria · 203", colour: Tones.green, text: "Livre", peerLine: false },
            { tag: "ringing", state: "ringing", peer: "Maria · 203", colour: Tones.amber, text: "Tocando", peerLine: true },
            { tag: "busy, start unknown", state: "busy", peer: "", colour: Tones.red, text: "Em chamada", peerLine: false },
            { tag: "busy 65 s", state: "busy", peer: "203", since: 65000, colour: Tones.red, text: "Em chamada  ·  01:05", peerLine: true },
            { tag: "offline", state: "offline", peer: "Maria · 203", colour: "#555555", text: "Offline", peerLine: false },
            { tag: "unknown", state: "unknown", peer: "", colour: Tones.grey, text: "—", peerLine: false }
        ];
    }
    function test_tile(data) {
        const now = 1700000000000;
        const tile = createTemporaryObject(tileComponent, testCase, {
            ext: "202", lampState: data.state, peer: data.peer,
            since: data.since ? now - data.since : 0, now: now
        });
        verify(Qt.colorEqual(line(tile, "lampDot").color, data.colour), "lamp colour");
        compare(line(tile, "stateText").text, data.text);
        compare(line(tile, "peerText").visible, data.peerLine);
        if (data.peerLine)
            compare(line(tile, "peerText").text, "↔ " + data.peer);
        const spoken = tile.Accessible.name;
        verify(spoken.startsWith("Ramal 202, "), spoken);
        verify(spoken.includes(data.state === "unknown" ? "desconhecido" : data.text), spoken);
        compare(spoken.includes(data.peer) && data.peer.length > 0, data.peerLine);
    }

    function test_emptyPanelOffersToAdd() {
        Stage.signIn("201", "Ana");
        const screen = makePanel();
        verify(findChild(screen, "blfEmpty").visible);
        verify(!findChild(screen, "lampGrid").visible);
        const dialog = openEditor(screen, "addExtsButton");
        const field = findChild(dialog, "blfExtsField");
        compare(field.text, "");
        tryVerify(() => field.activeFocus, 1000, "the field has the keyboard at once");
    }

    // The dialog's text is split on commas and blanks; the service drops blanks and repeats.
    function test_savingTheList_data() {
        return [
            { tag: "commas", text: "1001,1002,1003", exts: ["1001", "1002", "1003"] },
            { tag: "blanks", text: "1001 1002  1003", exts: ["1001", "1002", "1003"] },
            { tag: "comma and blank", text: "1001, 1002, 1003", exts: ["1001", "1002", "1003"] },
            { tag: "leading comma, repeat", text: ",1001,,1001", exts: ["1001"] },
            { tag: "tabs and trailing separators", text: "\t201,\t202 ,201, ", exts: ["201", "202"] },
            { tag: "empty clears", text: "", exts: [] }
        ];
    }
    function test_savingTheList(data) {
        watching(["9001", "9002"]);
        const screen = makePanel();
        const dialog = openEditor(screen, "editExtsButton");
        const field = findChild(dialog, "blfExtsField");
        compare(field.text, "9001, 9002", "pre-filled with the current list");
        field.text = data.text;
        mouseClick(findChild(dialog, "blfEditSave"));
        tryVerify(() => !dialog.visible);
        tryCompare(SipService, "blfExts", data.exts);
        compare(findChild(screen, "lampGrid").count, data.exts.length);
        compare(findChild(screen, "blfEmpty").visible, data.exts.length === 0);
        compare(field.text, "", "the field is emptied when the dialog closes");
    }

    function test_cancellingChangesNothing_data() {
        return [ { tag: "Cancelar", how: "button" }, { tag: "Escape", how: "escape" } ];
    }
    function test_cancellingChangesNothing(data) {
        watching(["9001"]);
        const screen = makePanel();
        const dialog = openEditor(screen, "editExtsButton");
        findChild(dialog, "blfExtsField").text = "1, 2, 3";
        if (data.how === "button")
            mouseClick(findChild(dialog, "blfEditCancel"));
        else
            keyClick(Qt.Key_Escape);
        tryVerify(() => !dialog.visible);
        compare(SipService.blfExts, ["9001"]);
    }

    function test_enterInTheFieldSaves() {
        watching([]);
        const screen = makePanel();
        const dialog = openEditor(screen, "addExtsButton");
        tryVerify(() => findChild(dialog, "blfExtsField").activeFocus);
        keyClick(Qt.Key_2);
        keyClick(Qt.Key_0);
        keyClick(Qt.Key_2);
        keyClick(Qt.Key_Return);
        tryCompare(SipService, "blfExts", ["202"]);
    }

    // Lamps follow the service's reports in list order; the running time advances on the panel's
    // own clock, and neither a tick nor another lamp's change rebuilds a tile.
    function test_lampsFollowTheServiceAndTimersRun() {
        watching(["202", "203", "204", "205"]);
        const screen = makePanel();
        compare(screen.columns, BlfRules.columnsFor(screen.Window.width));
        let shown = tiles(screen);
        compare(shown.map(t => t.ext), ["202", "203", "204", "205"]);
        compare(shown.map(t => line(t, "stateText").text), ["—", "—", "—", "—"]);
        Stage.lamp("202", "busy", "Maria");
        Stage.lamp("203", "ringing", "Joao");
        Stage.lamp("204", "offline");
        Stage.lamp("205", "idle");
        const busy = tiles(screen)[0];
        compare(tiles(screen), shown, "the same tiles, updated in place");
        compare(shown.map(t => line(t, "stateText").text), ["Em chamada  ·  00:00", "Tocando", "Offline", "Livre"]);
        compare(line(shown[0], "peerText").text, "↔ Maria");
        compare(line(shown[1], "peerText").text, "↔ Joao");
        Stage.advance(65000);
        tryCompare(line(busy, "stateText"), "text", "Em chamada  ·  01:05");
        Stage.advance(1000);
        tryCompare(line(busy, "stateText"), "text", "Em chamada  ·  01:06");
        Stage.lamp("205", "busy", "Carla");
        compare(tiles(screen), shown, "another lamp's change keeps every tile");
        compare(line(shown[0], "stateText").text, "Em chamada  ·  01:06");
        Stage.lamp("202", "idle");
        compare(line(busy, "stateText").text, "Livre");
        verify(!line(busy, "peerText").visible);
    }

    // Tiles twice as wide as high, 16 points from the edges, 12 between, as many per row as
    // the window's width asks for.
    function test_gridLayout() {
        watching(["202", "203", "204", "205", "206"]);
        const screen = makePanel();
        const grid = findChild(screen, "lampGrid");
        const columns = screen.columns;
        verify(columns >= 2);
        const shown = tiles(screen);
        grid.positionViewAtBeginning();
        const at = shown.map(t => t.mapToItem(grid, 0, 0));
        for (let i = 0; i < columns; ++i)
            fuzzyCompare(at[i].y, 16, 0.5, "first row " + i);
        fuzzyCompare(at[0].x, 16, 0.5);
        fuzzyCompare(at[1].x - (at[0].x + shown[0].width), 12, 0.5);
        fuzzyCompare(at[columns].y - (at[0].y + shown[0].height), 12, 0.5);
        verify(grid.width - (at[columns - 1].x + shown[0].width) >= 16 - 0.5, "right margin");
        verify(grid.width - (at[columns - 1].x + shown[0].width) < 16 + columns, "no column left out");
        fuzzyCompare(shown[0].width, 2 * shown[0].height, 1.5);
    }

    function test_tappingALampCalls_data() {
        return [
            { tag: "registered", registration: "registered", placed: ["sip:202@pbx.example.com.br"] },
            { tag: "not registered", registration: "failed", placed: [] }
        ];
    }
    function test_tappingALampCalls(data) {
        watching(["202"]);
        Stage.registration(data.registration);
        const tile = tiles(makePanel())[0];
        compare(Qt.colorEqual(line(tile, "phoneIcon").color, Tones.green), data.placed.length > 0);
        mouseClick(tile);
        wait(0);
        compare(Stage.placed(), data.placed);
    }

    function test_keyboardMovesBetweenLampsAndCalls() {
        watching(["202", "203", "204"]);
        const screen = makePanel();
        const grid = findChild(screen, "lampGrid");
        grid.forceActiveFocus();
        verify(tiles(screen)[0].activeFocus, "the first lamp takes the keyboard");
        keyClick(Qt.Key_Right);
        verify(tiles(screen)[1].activeFocus);
        keyClick(Qt.Key_Return);
        wait(0);
        compare(Stage.placed(), ["sip:203@pbx.example.com.br"]);
    }
}
