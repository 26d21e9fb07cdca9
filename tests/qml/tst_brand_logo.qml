import QtQuick
import QtTest
import Zadi.Ui
import "colours.js" as Colours

TestCase {
    id: testCase
    name: "BrandLogo"
    when: windowShown
    visible: true
    width: 300
    height: 200

    Component {
        id: logoComponent
        BrandLogo {}
    }
    Component {
        id: imageComponent
        Image {
            width: 96
            height: 96
            sourceSize: Qt.size(192, 192)
            fillMode: Image.PreserveAspectFit
        }
    }

    function test_showsThePackagedImageAt96() {
        const logo = createTemporaryObject(logoComponent, testCase);
        const reference = createTemporaryObject(imageComponent, testCase,
                                                { x: 120, source: logo.source });
        tryCompare(reference, "status", Image.Ready);
        tryCompare(logo, "showingImage", true);
        waitForRendering(logo);
        const shown = grabImage(logo);
        compare(shown.width, 96);
        compare(shown.height, 96);
        verify(shown.equals(grabImage(reference)), "the logo is not the packaged image");
    }

    // Without its image the logo is drawn: a 72-point rounded square in a primary-to-tertiary
    // gradient with a white telephone in the middle.
    function test_drawsTheMarkWhenTheImageCannotLoad() {
        const logo = createTemporaryObject(logoComponent, testCase,
                                           { source: "qrc:/missing/logo.png" });
        tryCompare(logo, "implicitWidth", 72);
        waitForRendering(logo);
        const shown = grabImage(logo);
        compare(shown.width, 72);
        const primary = Theme.colors.primary;
        const tertiary = Theme.colors.tertiary;
        for (const x of [4, 67]) {
            const expected = Colours.mix(primary, tertiary, (x + 0.5) / 72);
            verify(Colours.near(shown.pixel(x, 36), expected, 6 / 255),
                   "x " + x + ": " + shown.pixel(x, 36) + " is not " + expected);
        }
        verify(Colours.near(shown.pixel(1, 1), Qt.color("white"), 2 / 255), "square corner");
        let white = 0;
        for (let y = 22; y < 50; ++y)
            for (let x = 22; x < 50; ++x)
                white += Colours.near(shown.pixel(x, y), Qt.color("white"), 8 / 255) ? 1 : 0;
        verify(white > 60, "the telephone covers " + white + " white pixels");
    }
}
