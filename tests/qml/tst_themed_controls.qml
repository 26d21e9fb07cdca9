import QtQuick
import QtTest
import Zadi.Ui

TestCase {
    id: testCase
    name: "ThemedControls"
    when: windowShown
    visible: true
    width: 420
    height: 400

    Component {
        id: fieldComponent
        AppTextField {
            width: 300
            label: "Usuário"
        }
    }
    Component {
        id: snackbarComponent
        Snackbar {}
    }

    function test_labelFloatsOnFocusOrContent() {
        const field = createTemporaryObject(fieldComponent, testCase);
        const label = findChild(field, "fieldLabel");
        verify(!field.labelFloats);
        compare(label.font.pixelSize, 16);
        field.forceActiveFocus();
        verify(field.labelFloats);
        field.focus = false;
        field.text = "201";
        verify(field.labelFloats);
        compare(label.font.pixelSize, 12);
    }

    function test_snackbarDropsTheExceptionPrefix_data() {
        return [
            { tag: "with prefix", text: "Exception: Sem conexão com o servidor.", shown: "Sem conexão com o servidor." },
            { tag: "plain", text: "Domínio não autorizado: pbx1", shown: "Domínio não autorizado: pbx1" },
            { tag: "prefix only at the start", text: "Erro Exception: x", shown: "Erro Exception: x" }
        ];
    }

    function test_snackbarDropsTheExceptionPrefix(data) {
        const snackbar = createTemporaryObject(snackbarComponent, testCase);
        snackbar.show(data.text);
        compare(snackbar.message, data.shown);
        verify(snackbar.opened || snackbar.visible);
    }
}
