import QtQuick
import QtTest
import Zadi.Ui
import Zadi.Services
import Zadi.Stage

// The account tab on the stage: what it shows with none, one and several accounts, switching and
// removing, the preference switches, where its rows lead, and the two ways out (signing out,
// deleting on the central server) down to the passwords left in the credential store.
TestCase {
    id: testCase
    name: "AccountScreen"
    when: windowShown
    visible: true
    width: 420
    height: 900

    // Stands in for the window and the root view: records messages and navigations.
    QtObject {
        id: frame
        property var messages: []
        property var moves: []
        property var pushed: []
        function showMessage(text) { messages = messages.concat([text]); }
        function showShell() { moves = moves.concat(["shell"]); }
        function showLogin() { moves = moves.concat(["login"]); }
        function push(screen, properties) {
            moves = moves.concat(["push " + screen]);
            pushed = pushed.concat([properties]);
            return null;
        }
        function pop(item) { moves = moves.concat(["pop"]); }
    }

    Component {
        id: accountComponent
        AccountScreen {
            width: 420
            height: 900
        }
    }

    function init() {
        Stage.reset();
        frame.messages = [];
        frame.moves = [];
        frame.pushed = [];
        Navigator.window = frame;
        Navigator.root = frame;
    }
    function cleanup() {
        Navigator.window = null;
        Navigator.root = null;
    }

    function make(properties) {
        const screen = createTemporaryObject(accountComponent, testCase, properties || {});
        verify(screen);
        waitForRendering(screen);
        return screen;
    }
    function rows(screen) {
        const card = findChild(screen, "accountsCard");
        const found = [];
        for (let i = 0; i < 10; ++i) {
            const row = findChildIndexed(card, "accountRow", i);
            if (!row)
                break;
            found.push(row);
        }
        return found;
    }
    // The n-th child named `name` below `parent`, depth first.
    function findChildIndexed(parent, name, n) {
        let seen = 0;
        function walk(item) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i];
                if (child.objectName === name && child.visible) {
                    if (seen++ === n)
                        return child;
                }
                const deeper = walk(child);
                if (deeper)
                    return deeper;
            }
            return null;
        }
        return walk(parent);
    }
    function rowTitled(screen, label) {
        return rows(screen).find(row => row.account.label === label);
    }
    function detail(screen, name) {
        return findChild(findChild(screen, name), "detailValue").text;
    }
    function answer(screen, dialogName, yes) {
        const dialog = findChild(screen, dialogName);
        tryVerify(() => dialog.opened);
        const button = yes ? (dialog.destructive ? findChild(dialog, "confirmDestructiveButton") : findChild(dialog, "confirmButton"))
                           : findChild(dialog, "cancelButton");
        mouseClick(button);
        tryVerify(() => !dialog.visible);
    }
    function requestsTo(path) {
        return Stage.gatewayRequests().filter(request => request.path === path);
    }

    function test_withoutAccount() {
        const screen = make();
        compare(findChild(screen, "accountName").text, "—");
        compare(detail(screen, "serverDetail"), "—");
        compare(detail(screen, "extensionDetail"), "—");
        verify(!findChild(screen, "editButton").visible);
        verify(!findChild(screen, "deleteAccountButton").visible);
        verify(!findChild(screen, "accountsCard").visible);
        mouseClick(findChild(screen, "signOutButton"));
        answer(screen, "logoutDialog", true);
        tryCompare(frame, "moves", ["login"]);
    }

    function test_headerAndDetails() {
        Stage.signIn("201", "Recepção");
        const screen = make();
        compare(findChild(screen, "accountName").text, "Recepção");
        compare(findChild(screen, "statusText").text, "Online");
        compare(detail(screen, "serverDetail"), "pbx.example.com.br");
        compare(detail(screen, "extensionDetail"), "201");
        verify(findChild(screen, "editButton").visible);
        verify(findChild(screen, "deleteAccountButton").visible);
    }

    // Only one of several accounts that the central server did not deliver has a remove button.
    function test_removeButtons_data() {
        return [
            { tag: "one account", accounts: [["201", false]], removable: [false] },
            { tag: "two accounts", accounts: [["201", false], ["202", false]], removable: [true, true] },
            { tag: "a remote one among them", accounts: [["201", false], ["202", true]], removable: [true, false] }
        ];
    }
    function test_removeButtons(data) {
        for (const [ext, remote] of data.accounts)
            Stage.signInOn(ext, "Ramal " + ext, "pbx.example.com.br", remote);
        const screen = make();
        const shown = rows(screen);
        compare(shown.length, data.accounts.length);
        compare(shown.map(row => findChild(row, "removeButton").visible), data.removable);
    }

    function test_switchMovesActiveAndHeader() {
        Stage.signInOn("201", "Recepção", "pbx.example.com.br");
        Stage.signInOn("305", "Vendas", "outro.example.com.br");
        const screen = make();
        verify(findChild(rowTitled(screen, "Vendas"), "activePill").visible);
        verify(!findChild(rowTitled(screen, "Recepção"), "activePill").visible);
        mouseClick(rowTitled(screen, "Recepção"));
        tryCompare(findChild(screen, "accountName"), "text", "Recepção");
        verify(findChild(rowTitled(screen, "Recepção"), "activePill").visible);
        verify(!findChild(rowTitled(screen, "Vendas"), "activePill").visible);
        compare(detail(screen, "serverDetail"), "pbx.example.com.br");
        compare(detail(screen, "extensionDetail"), "201");
    }

    function test_blankDisplayName() {
        Stage.signIn("201", "   ");
        const screen = make();
        compare(findChild(screen, "accountName").text, "   ");
        compare(rows(screen)[0].account.label, "201");
        compare(findChild(rows(screen)[0], "accountLabel").text, "201");
    }

    // Removing acts at once and leaves no password behind.
    function test_removeForgetsPassword() {
        Stage.signInOn("201", "Recepção", "pbx.example.com.br");
        Stage.signInOn("202", "Vendas", "pbx.example.com.br");
        const removedId = SipService.activeAccount.id;
        verify(Stage.hasPassword(removedId));
        const screen = make();
        mouseClick(findChild(rowTitled(screen, "Vendas"), "removeButton"));
        tryCompare(SipService.accounts, "length", 1);
        tryVerify(() => !Stage.hasPassword(removedId));
        compare(findChild(screen, "accountName").text, "Recepção");
        compare(frame.messages, []);
    }

    function test_preferenceSwitches_data() {
        return [
            { tag: "do not disturb", name: "dndSwitch", read: () => SipService.dnd },
            { tag: "auto-answer", name: "autoAnswerSwitch", read: () => SipService.autoAnswer }
        ];
    }
    function test_preferenceSwitches(data) {
        Stage.signIn("201", "Recepção");
        const screen = make();
        const control = findChild(screen, data.name);
        verify(!control.checked);
        mouseClick(control);
        tryVerify(() => data.read());
        verify(control.checked);
        control.forceActiveFocus();
        keyClick(Qt.Key_Space);
        tryVerify(() => !data.read());
        verify(!control.checked);
    }

    function test_rowsLeadOn() {
        Stage.signIn("201", "Recepção");
        const screen = make();
        mouseClick(findChild(screen, "addAccountButton"));
        mouseClick(findChild(screen, "audioRow"));
        mouseClick(findChild(screen, "editButton"));
        compare(frame.moves, ["push LoginScreen", "push AudioSettingsScreen", "push EditAccountScreen"]);
        compare(frame.pushed[0].adding, true);
        compare(frame.pushed[2].accountId, SipService.activeAccount.id);
        mouseClick(findChild(screen, "defaultAppsRow"));
        tryVerify(() => Stage.defaultAppsOpened() === 1);
    }

    // Making the program the default app for phone links can fail (its desktop entry is not
    // installed, xdg-mime is missing): the press is then answered with why nothing happened.
    function test_defaultAppsFailureIsSaid_data() {
        return [
            { tag: "made the default", fail: false, messages: [] },
            { tag: "failed", fail: true, messages: ["Não consegui tornar o Quorvix Zadi o app padrão de chamadas."] }
        ];
    }
    function test_defaultAppsFailureIsSaid(data) {
        Stage.signIn("201", "Recepção");
        Stage.failDefaultApps(data.fail);
        const screen = make();
        mouseClick(findChild(screen, "defaultAppsRow"));
        tryVerify(() => Stage.defaultAppsOpened() === 1);
        if (data.fail) {
            tryCompare(frame, "messages", data.messages);
        } else {
            wait(50);
            compare(frame.messages, []);
        }
    }

    function test_documents() {
        const screen = make({ termsUrl: "https://central.example.com.br/termo-de-adesao", privacyUrl: "https://central.example.com.br/politica-de-privacidade" });
        verify(findChild(screen, "documentsCard").visible);
        mouseClick(findChild(screen, "termsRow"));
        mouseClick(findChild(screen, "privacyRow"));
        compare(Stage.openedUrls(), ["https://central.example.com.br/termo-de-adesao", "https://central.example.com.br/politica-de-privacidade"]);
        screen._abrir("http://[::1");
        compare(frame.messages, ["Não consegui abrir http://[::1"]);
    }

    function test_noDocumentsWithoutCentralServer() {
        const screen = make({ termsUrl: "", privacyUrl: "" });
        verify(!findChild(screen, "documentsCard").visible);
    }

    function test_cancelledConfirmationsChangeNothing_data() {
        return [
            { tag: "sign out", button: "signOutButton", dialog: "logoutDialog" },
            { tag: "delete", button: "deleteAccountButton", dialog: "deleteDialog" }
        ];
    }
    function test_cancelledConfirmationsChangeNothing(data) {
        Stage.signInOn("201", "Recepção", Stage.centralHost());
        const id = SipService.activeAccount.id;
        const screen = make();
        mouseClick(findChild(screen, data.button));
        answer(screen, data.dialog, false);
        mouseClick(findChild(screen, data.button));
        const dialog = findChild(screen, data.dialog);
        tryVerify(() => dialog.opened);
        keyClick(Qt.Key_Escape);
        tryVerify(() => !dialog.visible);
        wait(0);
        compare(SipService.accounts.length, 1);
        verify(Stage.hasPassword(id));
        compare(frame.moves, []);
        compare(requestsTo("/self-delete").length, 0);
    }

    // Signing out forgets every account and its password, and ends on first sign-in.
    function test_signOut() {
        Stage.signInOn("201", "Recepção", "pbx.example.com.br");
        Stage.signInOn("202", "Vendas", "pbx.example.com.br");
        const ids = SipService.accounts.map(account => account.id);
        const screen = make();
        mouseClick(findChild(screen, "signOutButton"));
        answer(screen, "logoutDialog", true);
        tryCompare(frame, "moves", ["login"]);
        compare(SipService.accounts.length, 0);
        compare(SipService.activeAccount.id, undefined);
        compare(ids.filter(id => Stage.hasPassword(id)), []);
    }

    function test_delete_data() {
        return [
            { tag: "the only account, on the central server", others: [], status: 200,
              moves: ["login"], messages: [], left: 0, central: 1 },
            { tag: "one of two", others: ["305"], status: 200,
              moves: [], messages: ["Conta excluída."], left: 1, central: 1 },
            { tag: "already gone on the central server", others: [], status: 401,
              moves: ["login"], messages: [], left: 0, central: 1 },
            { tag: "refused by the central server", others: ["305"], status: 500,
              moves: [], messages: ["Não foi possível excluir: Falha ao excluir (500)."], left: 2, central: 1 },
            { tag: "an account elsewhere is only removed here", others: ["305"], host: "pbx.example.com.br",
              status: 500, moves: [], messages: ["Conta excluída."], left: 1, central: 0 }
        ];
    }
    function test_delete(data) {
        for (const ext of data.others)
            Stage.signInOn(ext, "Outro", "outro.example.com.br");
        Stage.signInOn("201", "Recepção", data.host || Stage.centralHost());
        const id = SipService.activeAccount.id;
        Stage.gatewayReply("/self-delete", data.status, "{}");
        const screen = make();
        mouseClick(findChild(screen, "deleteAccountButton"));
        answer(screen, "deleteDialog", true);
        tryVerify(() => frame.moves.length + frame.messages.length > 0);
        tryVerify(() => !findChild(screen, "busyLayer").visible);
        compare(frame.moves, data.moves);
        compare(frame.messages, data.messages);
        compare(SipService.accounts.length, data.left);
        const sent = requestsTo("/self-delete");
        compare(sent.length, data.central);
        if (data.central > 0)
            compare(sent[0].body, { wss_user: "201", wss_pass: "secret201" });
        compare(Stage.hasPassword(id), data.left === data.others.length + 1);
    }

    function test_deleteUnreachable() {
        Stage.signInOn("201", "Recepção", Stage.centralHost());
        const screen = make();
        mouseClick(findChild(screen, "deleteAccountButton"));
        answer(screen, "deleteDialog", true);
        tryCompare(frame, "messages", ["Não foi possível excluir: Sem conexão com o servidor."]);
        compare(SipService.accounts.length, 1);
        compare(frame.moves, []);
    }

    // The keyboard reaching a control below the fold scrolls it into view.
    function test_focusScrollsIntoView() {
        Stage.signInOn("201", "Recepção", "pbx.example.com.br");
        Stage.signInOn("202", "Vendas", "pbx.example.com.br");
        const screen = make({ height: 480 });
        const button = findChild(screen, "signOutButton");
        verify(button.mapToItem(screen, 0, 0).y > screen.height, "starts below the fold");
        button.forceActiveFocus(Qt.TabFocusReason);
        const top = button.mapToItem(screen, 0, 0).y;
        verify(top >= 0 && top + button.height <= screen.height, "shown once it has the keyboard");
        findChild(screen, "addAccountButton").forceActiveFocus(Qt.BacktabFocusReason);
        const add = findChild(screen, "addAccountButton").mapToItem(screen, 0, 0).y;
        verify(add >= 0 && add < screen.height, "and scrolled back up");
    }

    function test_failureText_data() {
        return [
            { tag: "leading", text: "Exception: Credencial inválida.", shown: "Credencial inválida." },
            { tag: "only the first", text: "Exception: a Exception: b", shown: "a Exception: b" },
            { tag: "none", text: "Falha ao excluir (500).", shown: "Falha ao excluir (500)." }
        ];
    }
    function test_failureText(data) {
        compare(AccountRules.failureText(data.text), data.shown);
    }

    // The two desktop switches: keep running is on by default and stored; starting at login
    // writes the login entry, and a failure says so and leaves the switch as it is.
    function test_desktopSwitches() {
        Stage.signIn("201", "Ana");
        const screen = make();
        const keep = findChild(screen, "keepRunningSwitch");
        const login = findChild(screen, "startAtLoginSwitch");
        verify(keep.checked, "keeps running by default");
        verify(!login.checked);
        keep.toggle();
        keep.toggled();
        verify(!AppLifetime.keepRunning);
        verify(!keep.checked);
        login.toggle();
        login.toggled();
        verify(Stage.autostartOn());
        verify(login.checked);
        Stage.failAutostart(true);
        login.toggle();
        login.toggled();
        verify(Stage.autostartOn(), "the entry stays");
        verify(login.checked, "the switch shows what is true");
        compare(frame.messages, ["Não foi possível mudar o início com o sistema: pasta só de leitura"]);
    }
}
