pragma Singleton
import QtQuick

// How screens move between each other and reach the short message at the bottom of the window:
// the root view and the window register themselves here.
QtObject {
    // The root view (RootView.qml): showShell, showLogin, showPairing, push, pop.
    property var root: null
    // The window: showMessage(text).
    property var window: null

    function message(text) {
        if (window)
            window.showMessage(text);
    }
    // Replaces every screen by the main shell.
    function toShell() {
        if (root)
            root.showShell();
    }
    // Replaces every screen by the sign-in screen in its first-sign-in mode.
    function toLogin() {
        if (root)
            root.showLogin();
    }
    // Replaces every screen by the pairing screen.
    function toPairing() {
        if (root)
            root.showPairing();
    }
    // Opens the screen named (a type of this module) on top, with its properties.
    function push(screen, properties) {
        return root ? root.push(screen, properties || {}) : null;
    }
    function pop(item) {
        if (root)
            root.pop(item);
    }
}
