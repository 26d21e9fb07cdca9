import QtQuick
import QtTest
import Zadi.Ui
import Zadi.Services
import Zadi.Stage

// Accounts that start without a password (the system's password store could not keep it): the
// main shell asks for each in turn, never over a call, and the password typed signs the line in;
// a password put off stays off until the account screen is asked.
TestCase {
    id: testCase
    name: "PasswordPrompt"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component {
        id: shellComponent
        MainShell {
            width: 420
            height: 760
            callActive: SipService.hasCurrentCall
        }
    }
    Component {
        id: accountComponent
        AccountScreen {
            width: 420
            height: 760
        }
    }
    QtObject {
        id: frame
        property var messages: []
        function showMessage(text) { messages = messages.concat([text]); }
    }

    function init() {
        Stage.reset();
        frame.messages = [];
        Navigator.window = frame;
    }
    function cleanup() {
        Navigator.window = null;
    }
    function promptOf(screen) {
        return findChild(screen, "passwordPrompt");
    }
    function enter(dialog, password) {
        const field = findChild(dialog, "passwordField");
        field.text = password;
        mouseClick(findChild(dialog, "passwordEnter"));
    }

    function test_eachAccountWithoutPasswordIsAskedForInTurn() {
        Stage.startWithStored(["201", "202", "203"], ["201", "203"]);
        const shell = createTemporaryObject(shellComponent, testCase);
        const dialog = promptOf(shell);
        tryVerify(() => dialog.opened);
        compare(dialog.title, "Senha da conta");
        compare(dialog.account.id, "acc-201");
        verify(findChild(dialog, "passwordPromptText").text.indexOf("201@pbx.example.com.br") >= 0);
        compare(Stage.linePassword("201"), "(no line)", "no line signs in with nothing");
        compare(Stage.linePassword("202"), "secret202");

        enter(dialog, "");
        compare(findChild(dialog, "passwordField").error, "Informe a senha");
        verify(dialog.opened);
        enter(dialog, "digitada 201");
        tryVerify(() => Stage.linePassword("201") === "digitada 201");
        verify(Stage.hasPassword("acc-201"), "the password typed is stored");

        tryVerify(() => dialog.opened && dialog.account.id === "acc-203");
        keyClick(Qt.Key_Escape);
        tryVerify(() => !dialog.visible);
        wait(50);
        verify(!dialog.visible, "a password put off is not asked again at once");
        compare(Stage.linePassword("203"), "(no line)");
    }

    // A call comes first: the prompt steps aside and comes back when the call has ended.
    function test_neverOverACall() {
        Stage.startWithStored(["201", "202"], ["202"]);
        Stage.registration("registered");
        const shell = createTemporaryObject(shellComponent, testCase);
        const dialog = promptOf(shell);
        tryVerify(() => dialog.opened);
        Stage.incoming("Maria", "300");
        tryVerify(() => !dialog.visible);
        Stage.callEvent("ended");
        tryVerify(() => dialog.opened && dialog.account.id === "acc-202");
    }

    // Put off in the shell, the password is asked for again from the account screen.
    function test_theAccountScreenAsksAgain() {
        Stage.startWithStored(["201"], ["201"]);
        const screen = createTemporaryObject(accountComponent, testCase);
        const button = findChild(screen, "passwordButton");
        tryVerify(() => button.visible);
        compare(findChild(screen, "statusText").text, "Senha necessária");
        mouseClick(button);
        const dialog = promptOf(screen);
        tryVerify(() => dialog.opened);
        enter(dialog, "outra");
        tryVerify(() => Stage.linePassword("201") === "outra");
        tryVerify(() => !button.visible);
    }
}
