import QtQuick
import Zadi.Ui
import Zadi.Services
import QtQuick.Controls
import QtQuick.Controls.Material

// SoftphoneApp: the one window of the program, themed from the brand's seed colour, light or dark
// with the desktop, showing the root view.
ApplicationWindow {
    id: window

    property alias root: rootView

    width: 420
    height: 760
    minimumWidth: 360
    minimumHeight: 600
    // Started at login: hidden behind the status icon, when the desktop has a place for one.
    visible: !(AppLifetime.startHidden && tray !== null && tray.available)
    title: "Quorvix Zadi"
    color: Theme.colors.surface
    font.family: "Roboto"
    font.capitalization: Font.MixedCase

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.colors.primary
    Material.accent: Theme.colors.primary
    Material.background: Theme.colors.surface
    Material.foreground: Theme.colors.onSurface

    // The status icon; null where its module cannot be loaded.
    readonly property var tray: _makeTray()

    // With a status icon and the setting on, closing only hides the window: calls still ring
    // and raise it. Otherwise the program ends, its lines unregistered first.
    onClosing: close => {
        close.accepted = false;
        if (AppLifetime.keepRunning && tray !== null && tray.available)
            window.hide();
        else
            AppLifetime.quit();
    }

    function _makeTray() {
        const component = Qt.createComponent(Qt.resolvedUrl("shell/TrayIcon.qml"));
        if (component.status === Component.Ready)
            return component.createObject(window, { window: window });
        console.warn("sem ícone de status: " + component.errorString());
        return null;
    }

    // Shows a short message at the bottom of the window.
    function showMessage(text) {
        snackbar.show(text);
    }

    Component.onCompleted: Navigator.window = window

    Snackbar {
        id: snackbar
        bottomClearance: rootView.bottomClearance
        atTop: SipService.hasCurrentCall
    }
    // What the telephony service could not do on its own (a link during a call, a transfer).
    Connections {
        target: SipService
        function onNotice(message) {
            window.showMessage(message);
        }
    }

    RootView {
        id: rootView
        anchors.fill: parent
        booting: AppBoot.booting
        hasAccount: AppBoot.hasAccount
        remoteConfigAvailable: AppBoot.remoteConfigAvailable
        Component.onCompleted: AppBoot.boot()
    }
}
