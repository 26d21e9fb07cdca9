import QtQuick
import QtTest
import Zadi.Ui

TestCase {
    id: testCase
    name: "BrandLogo"
    when: windowShown
    visible: true

    Component {
        id: logoComponent
        BrandLogo {}
    }

    function test_packagedImageAt96() {
        const logo = createTemporaryObject(logoComponent, testCase);
        tryCompare(logo, "showingImage", true);
        compare(logo.implicitWidth, 96);
        verify(!findChild(logo, "drawnLogo").visible);
    }

    function test_drawnFallbackWhenTheImageCannotLoad() {
        const logo = createTemporaryObject(logoComponent, testCase, { source: "qrc:/missing/logo.png" });
        const drawn = findChild(logo, "drawnLogo");
        tryCompare(drawn, "visible", true);
        compare(logo.implicitWidth, 72);
        compare(drawn.radius, 20);
    }
}
