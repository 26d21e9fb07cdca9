import QtQuick
import QtTest
import Zadi.Ui
import Zadi.Services
import Zadi.Stage

// The edit-account screen on the stage, whose gateway answers as each test scripts it: the form
// the central server's reply gives, what "Salvar" sends and stores, and its failures.
TestCase {
    id: testCase
    name: "EditAccount"
    when: windowShown
    visible: true
    width: 420
    height: 760

    QtObject {
        id: frame
        property var messages: []
        property var moves: []
        function showMessage(text) { messages = messages.concat([text]); }
        function showShell() { moves = moves.concat(["shell"]); }
        function showLogin() { moves = moves.concat(["login"]); }
        function push(screen, properties) { moves = moves.concat(["push " + screen]); return null; }
        function pop(item) { moves = moves.concat(["pop"]); }
    }

    Component {
        id: editComponent
        EditAccountScreen {
            width: 420
            height: 760
        }
    }

    function init() {
        Stage.reset();
        frame.messages = [];
        frame.moves = [];
        Navigator.window = frame;
        Navigator.root = frame;
    }
    function cleanup() {
        Navigator.window = null;
        Navigator.root = null;
    }

    // The screen for extension 201 on the central server, whose /my-config answers `config`
    // (null: the server cannot be reached), once loaded.
    function open(displayName, config) {
        Stage.signInOn("201", displayName, Stage.centralHost());
        if (config !== null)
            Stage.gatewayReply("/my-config", 200, JSON.stringify(config));
        const account = SipService.activeAccount;
        const screen = createTemporaryObject(editComponent, testCase, { accountId: account.id, initialName: account.displayName });
        verify(screen);
        tryVerify(() => !screen.loading);
        waitForRendering(screen);
        return screen;
    }
    function field(screen, name) {
        return findChild(screen, name);
    }
    function requestsTo(path) {
        return Stage.gatewayRequests().filter(request => request.path === path);
    }

    function test_loadedForm_data() {
        const full = { sip_host: "pbx.cliente.com.br", sip_user: "4001", sip_port: 5070, display_name: "Da central" };
        return [
            { tag: "unknown to the central server", name: "Recepção", config: null, full: false,
              shown: { nameField: "Recepção" } },
            { tag: "PBX data from the central server", name: "Recepção", config: full, full: true,
              shown: { nameField: "Recepção", pbxField: "pbx.cliente.com.br", userField: "4001", portField: "5070", passwordField: "" } },
            { tag: "no port given", name: "Recepção", config: { sip_host: "h", sip_user: "u" }, full: true,
              shown: { pbxField: "h", userField: "u", portField: "5060" } },
            { tag: "an empty local name takes the server's", name: "", config: full, full: true,
              shown: { nameField: "Da central" } },
            { tag: "texts too long for an account are no PBX data", name: "Recepção",
              config: { sip_host: "h", sip_user: "u", display_name: "x".repeat(257) }, full: false,
              shown: { nameField: "Recepção" } }
        ];
    }
    function test_loadedForm(data) {
        const screen = open(data.name, data.config);
        compare(screen.fullEdit, data.full);
        compare(field(screen, "managedCard").visible, !data.full);
        compare(field(screen, "pbxField").visible, data.full);
        for (const name in data.shown)
            compare(field(screen, name).text, data.shown[name], name);
        compare(requestsTo("/my-config")[0].body, { wss_user: "201", wss_pass: "secret201" });
    }

    function test_renameOnlyWithoutCentralData() {
        const screen = open("Recepção", null);
        field(screen, "nameField").text = "  Atendimento  ";
        mouseClick(field(screen, "saveButton"));
        tryCompare(frame, "moves", ["pop"]);
        compare(frame.messages, ["Alterações salvas"]);
        compare(SipService.activeAccount.displayName, "Atendimento");
        compare(requestsTo("/self-update").length, 0);
    }

    // What "Salvar" sends: trimmed texts, the password as typed, the port as a number.
    function test_saveSendsPbxData_data() {
        return [
            { tag: "all fields", port: " 5070 ", password: " s3nha ", sentPort: 5070 },
            { tag: "letters in the port", port: "abc", password: "", sentPort: 5060 }
        ];
    }
    function test_saveSendsPbxData(data) {
        const screen = open("Recepção", { sip_host: "pbx.cliente.com.br", sip_user: "4001", sip_port: 5060 });
        Stage.gatewayReply("/self-update", 200, "{}");
        field(screen, "nameField").text = " Vendas ";
        field(screen, "pbxField").text = " pbx2.cliente.com.br ";
        field(screen, "userField").text = " 4002 ";
        field(screen, "portField").text = data.port;
        field(screen, "passwordField").text = data.password;
        mouseClick(field(screen, "saveButton"));
        tryCompare(frame, "moves", ["pop"]);
        const sent = requestsTo("/self-update");
        compare(sent.length, 1);
        compare(sent[0].body.display_name, "Vendas");
        compare(sent[0].body.sip_host, "pbx2.cliente.com.br");
        compare(sent[0].body.sip_user, "4002");
        compare(sent[0].body.sip_pass, data.password);
        compare(sent[0].body.sip_port, data.sentPort);
        compare(sent[0].body.wss_user, "201");
        compare(sent[0].body.wss_pass, "secret201");
        compare(SipService.activeAccount.displayName, "Vendas");
    }

    function test_requiredFields_data() {
        return [
            { tag: "PBX address", field: "pbxField" },
            { tag: "SIP user", field: "userField" }
        ];
    }
    function test_requiredFields(data) {
        const screen = open("Recepção", { sip_host: "h", sip_user: "u" });
        field(screen, data.field).text = "   ";
        mouseClick(field(screen, "saveButton"));
        compare(field(screen, data.field).error, "Obrigatório");
        verify(!screen.saving);
        wait(0);
        compare(requestsTo("/self-update").length, 0);
        compare(frame.moves, []);
    }

    // A refusal keeps what was typed and the stored name, and the button works again.
    function test_refusedSave() {
        const screen = open("Recepção", { sip_host: "h", sip_user: "u" });
        Stage.gatewayReply("/self-update", 401, "{}");
        field(screen, "nameField").text = "Vendas";
        mouseClick(field(screen, "saveButton"));
        tryCompare(frame, "messages", ["Credencial inválida."]);
        verify(!screen.saving);
        verify(field(screen, "saveButton").enabled);
        compare(field(screen, "nameField").text, "Vendas");
        compare(SipService.activeAccount.displayName, "Recepção");
        compare(frame.moves, []);
    }

    function test_blankNameStoredEmpty() {
        const screen = open("Recepção", null);
        field(screen, "nameField").text = "   ";
        mouseClick(field(screen, "saveButton"));
        tryCompare(frame, "moves", ["pop"]);
        compare(SipService.activeAccount.displayName, "");
    }

    function test_passwordVisibility() {
        const screen = open("Recepção", { sip_host: "h", sip_user: "u" });
        const password = field(screen, "passwordField");
        compare(password.echoMode, TextInput.Password);
        mouseClick(field(screen, "eyeButton"));
        compare(password.echoMode, TextInput.Normal);
    }
}
