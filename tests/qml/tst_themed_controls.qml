import QtQuick
import QtQuick.Layouts
import QtTest
import Zadi.Ui
import "colours.js" as Colours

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
    Component {
        id: buttonComponent
        ColumnLayout {
            width: 300
            property alias button: button
            FilledButton {
                id: button
                text: "Entrar"
            }
        }
    }
    Component {
        id: cardComponent
        AppCard {
            width: 120
            height: 80
        }
    }

    // Rendered colours are compared within the rounding of blending.
    function compareColour(actual, expected, what) {
        verify(Colours.near(actual, expected, 2 / 255), what + ": " + actual + " is not " + expected);
    }

    function test_theBrandSeedGivesTheScreensTheirPrimary() {
        compare(String(Theme.colors.primary), Theme.dark ? "#a3c9fe" : "#39608f");
    }

    function test_filledButtonSpansItsColumnAndIsDrawnInThePrimary() {
        const column = createTemporaryObject(buttonComponent, testCase);
        const button = column.button;
        waitForRendering(button);
        compare(button.width, 300);
        compare(button.height, 52);
        let image = grabImage(button);
        compareColour(image.pixel(8, 26), Theme.colors.primary, "fill");
        // The rounded corner (radius 16) lets the background through.
        compareColour(image.pixel(1, 1), Qt.color("white"), "corner");

        button.enabled = false;
        waitForRendering(button);
        image = grabImage(button);
        compareColour(image.pixel(8, 26), Colours.over(Theme.colors.onSurface, 0.12), "disabled fill");
    }

    function test_cardAndFieldAreTranslucentSurfaces() {
        const card = createTemporaryObject(cardComponent, testCase);
        waitForRendering(card);
        let image = grabImage(card);
        compareColour(image.pixel(60, 40), Colours.over(Theme.colors.surfaceContainerHighest, 0.4), "card");
        compareColour(image.pixel(1, 1), Qt.color("white"), "card corner (radius 20)");

        const field = createTemporaryObject(fieldComponent, testCase);
        waitForRendering(field);
        image = grabImage(field);
        compareColour(image.pixel(field.width - 8, field.height - 8),
                      Colours.over(Theme.colors.surfaceContainerHighest, 0.5), "field");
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
