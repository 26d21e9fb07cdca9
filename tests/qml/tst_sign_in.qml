import QtQuick
import QtTest
import Zadi.Ui
import Zadi.Services
import Zadi.Stage

// The sign-in and onboarding screens on the stage, whose services have no central server: what
// reaches the user without one (the paste's own messages, the form's rules), and what each
// screen does once its request has answered.
TestCase {
    id: testCase
    name: "SignIn"
    when: windowShown
    visible: true
    width: 420
    height: 760

    // Stands in for the window and the root view: records messages and navigations.
    QtObject {
        id: frame
        property var messages: []
        property var moves: []
        function showMessage(text) { messages = messages.concat([text]); }
        function showShell() { moves = moves.concat(["shell"]); }
        function showLogin() { moves = moves.concat(["login"]); }
        function showPairing() { moves = moves.concat(["pairing"]); }
        function push(screen, properties) { moves = moves.concat(["push " + screen]); return null; }
        function pop(item) { moves = moves.concat(["pop"]); }
    }

    Component {
        id: loginComponent
        LoginScreen {
            width: 420
            height: 760
        }
    }
    Component {
        id: onboardingComponent
        OnboardingScreen {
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

    function make(component, properties) {
        const screen = createTemporaryObject(component, testCase, properties || {});
        verify(screen);
        waitForRendering(screen);
        return screen;
    }

    function test_layoutByMode_data() {
        return [
            { tag: "first sign-in", adding: false, headline: "Bem-vindo", titleBar: false, product: true },
            { tag: "adding an account", adding: true, headline: "Adicionar conta", titleBar: true, product: false }
        ];
    }
    function test_layoutByMode(data) {
        const screen = make(loginComponent, { adding: data.adding });
        compare(findChild(screen, "headline").text, data.headline);
        compare(screen.header.visible, data.titleBar);
        compare(screen.title, "Nova conta");
        compare(findChild(screen, "productName").visible, data.product);
    }

    // The manual option of the pairing screen is no one-way street: first sign-in on a phone
    // with a central server leads back to the pairing code; without one, or when adding an
    // account, there is nothing to go back to.
    function test_wayBackToPairing_data() {
        return [
            { tag: "first sign-in, central server", adding: false, central: true, shown: true },
            { tag: "first sign-in, no central server", adding: false, central: false, shown: false },
            { tag: "adding, central server", adding: true, central: true, shown: false }
        ];
    }
    function test_wayBackToPairing(data) {
        const screen = make(loginComponent, { adding: data.adding });
        if (!data.adding)
            screen.canPair = data.central;
        const button = findChild(screen, "pairingButton");
        compare(button.visible, data.shown);
        if (!data.shown)
            return;
        compare(button.text, "Voltar ao código de pareamento");
        mouseClick(button);
        compare(frame.moves, ["pairing"]);
    }

    // Nothing to apply: no busy layer, no message.
    function test_pasteDialogWithoutText_data() {
        return [
            { tag: "Cancelar", text: "202", action: "cancel" },
            { tag: "Escape", text: "202", action: "escape" },
            { tag: "Aplicar, empty", text: "", action: "apply" },
            { tag: "Aplicar, blanks", text: " \n\t ", action: "apply" }
        ];
    }
    function test_pasteDialogWithoutText(data) {
        const screen = make(loginComponent);
        mouseClick(findChild(screen, "pasteButton"));
        const dialog = findChild(screen, "pasteDialog");
        tryVerify(() => dialog.opened);
        const field = findChild(dialog, "pasteField");
        tryVerify(() => field.activeFocus, 1000, "the field has the keyboard at once");
        field.text = data.text;
        if (data.action === "cancel")
            mouseClick(findChild(dialog, "cancelButton"));
        else if (data.action === "escape")
            keyClick(Qt.Key_Escape);
        else
            mouseClick(findChild(dialog, "applyButton"));
        tryVerify(() => !dialog.visible);
        wait(50);
        verify(!screen.busy);
        compare(frame.messages, []);
    }

    // A text that is not a configuration gets the reason, whatever it holds; Ctrl+Enter applies.
    function test_pastedTextThatIsNoConfiguration_data() {
        return [
            { tag: "words", text: "isto não é uma configuração", message: "Não parece uma configuração válida." },
            { tag: "control characters", text: "{\u0000\u0007}\u001b[2J", message: "Não parece uma configuração válida." },
            { tag: "JSON without an account", text: "{\"nome\": \"x\"}", message: "Configuração não reconhecida." },
            { tag: "plain SIP", text: "{\"host\": \"pbx\", \"user\": \"201\", \"pass\": \"x\"}", message: "Cadastro por SIP indisponível nesta versão." },
            { tag: "token format", text: "{\"wss\": \"wss://pbx:8443\", \"provision\": \"abc\"}", message: "QR por token ainda não suportado nesta versão." }
        ];
    }
    function test_pastedTextThatIsNoConfiguration(data) {
        const screen = make(loginComponent);
        mouseClick(findChild(screen, "pasteButton"));
        const dialog = findChild(screen, "pasteDialog");
        tryVerify(() => dialog.opened);
        findChild(dialog, "pasteField").text = data.text;
        keyClick(Qt.Key_Return, Qt.ControlModifier);
        tryVerify(() => !dialog.visible);
        tryCompare(frame, "messages", [data.message]);
        verify(!screen.busy, "the busy layer is gone");
        compare(SipService.accounts.length, 0);
    }

    // Megabytes on the clipboard never reach the field (laying them out would hold the window);
    // the paste is handed on at once and refused unread, with the reason.
    function test_hugePasteIsReadAtOnce() {
        const screen = make(loginComponent);
        mouseClick(findChild(screen, "pasteButton"));
        const dialog = findChild(screen, "pasteDialog");
        tryVerify(() => dialog.opened);
        const field = findChild(dialog, "pasteField");
        tryVerify(() => field.activeFocus);
        Clipboard.setText("x".repeat(4 * 1024 * 1024));
        keyClick(Qt.Key_V, Qt.ControlModifier);
        tryVerify(() => !dialog.visible);
        compare(field.length, 0);
        tryCompare(frame, "messages", ["Configuração grande demais (mais de 256 KiB)."]);
        Clipboard.setText("{\"user\": \"201\"}");
        mouseClick(findChild(screen, "pasteButton"));
        tryVerify(() => dialog.opened && field.activeFocus);
        keyClick(Qt.Key_V, Qt.ControlModifier);
        compare(field.text, "{\"user\": \"201\"}", "a configuration-sized paste lands in the field");
        keyClick(Qt.Key_Escape);
    }

    function test_accountsAddedMessageAndWhereItLeads_data() {
        return [
            { tag: "one, first sign-in", adding: false, count: 1, label: "Ana", message: "Conta Ana adicionada", move: "shell" },
            { tag: "two, first sign-in", adding: false, count: 2, label: "", message: "2 contas adicionadas", move: "shell" },
            { tag: "one, adding", adding: true, count: 1, label: "201@pbx", message: "Conta 201@pbx adicionada", move: "pop" }
        ];
    }
    function test_accountsAddedMessageAndWhereItLeads(data) {
        const screen = make(loginComponent, { adding: data.adding, busy: true });
        findChild(screen, "accountSetup").accountsAdded(data.count, data.label);
        compare(frame.messages, [data.message]);
        compare(frame.moves, [data.move]);
        verify(!screen.busy);
    }

    function test_onboardingRefusesEmptyFieldsOnlyWhenConnecting() {
        const screen = make(onboardingComponent);
        const fields = ["nameField", "pbxField", "userField", "portField", "passwordField", "centralField", "codeField"];
        for (const name of fields)
            compare(findChild(screen, name).error, "", name + " before Conectar");
        compare(findChild(screen, "portField").text, "5060");
        findChild(screen, "portField").text = "";
        findChild(screen, "centralField").text = "";
        mouseClick(findChild(screen, "connectButton"));
        for (const name of fields)
            compare(findChild(screen, name).error, "Obrigatório", name);
        verify(!screen.busy, "nothing is sent");
        findChild(screen, "nameField").text = "  ";
        findChild(screen, "userField").text = "201";
        mouseClick(findChild(screen, "connectButton"));
        compare(findChild(screen, "nameField").error, "Obrigatório", "blanks only");
        compare(findChild(screen, "userField").error, "");
    }

    // The stage's services have no central server: the form says so and the row asks for one.
    function test_centralServerRowOnlyWithoutCentralServer() {
        const screen = make(onboardingComponent);
        compare(RemoteConfig.available, false);
        verify(findChild(screen, "noCentralText").visible);
        verify(findChild(screen, "centralField").visible);
        verify(screen.fields.indexOf(findChild(screen, "centralField")) >= 0, "and it is validated");
    }

    function test_passwordEyeShowsAndHides() {
        const screen = make(onboardingComponent);
        const field = findChild(screen, "passwordField");
        compare(field.echoMode, TextInput.Password);
        const eye = findChild(field, "eyeButton");
        compare(eye.glyph, Icons.eye);
        compare(eye.tip, "Mostrar senha");
        mouseClick(eye);
        compare(field.echoMode, TextInput.Normal);
        compare(eye.glyph, Icons.eyeOff);
        compare(eye.tip, "Ocultar senha");
    }

    function test_onboardingAnswer_data() {
        return [
            { tag: "refused", adding: false, failure: "Este PBX não está autorizado para cadastro.", moves: [], busy: false },
            { tag: "added, first sign-in", adding: false, failure: "", moves: ["shell"], busy: true },
            { tag: "added, adding", adding: true, failure: "", moves: ["pop"], busy: true, closedWith: true }
        ];
    }
    function test_onboardingAnswer(data) {
        const screen = make(onboardingComponent, { adding: data.adding, busy: true });
        let closedWith = null;
        screen.closedWith.connect(value => closedWith = value);
        findChild(screen, "accountSetup").provisioned(data.failure);
        compare(frame.messages, data.failure ? [data.failure] : []);
        compare(frame.moves, data.moves);
        compare(screen.busy, data.busy, "busy stays on success: the screen goes away");
        compare(closedWith, data.closedWith === undefined ? null : data.closedWith);
    }
}
