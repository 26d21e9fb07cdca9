import QtQuick
import QtTest
import Zadi.Services

TestCase {
    name: "CallTarget"

    function test_blankTargetSaysWhyNothingIsDialled() {
        let message = null;
        SipService.callTarget("   ").then(m => message = m);
        tryVerify(() => message !== null);
        compare(message, "Digite um número ou endereço para ligar.");
    }
}
