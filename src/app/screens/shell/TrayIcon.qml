import QtQuick
import Qt.labs.platform as Platform
import Zadi.Services

// The status icon in the desktop's panel (a StatusNotifierItem where the desktop has a host for
// it): its tooltip tells the active line's status; a click opens the window; its menu opens the
// window, switches do-not-disturb and quits (every line unregistered first).
Platform.SystemTrayIcon {
    id: tray

    property var window: null

    function openWindow() {
        if (!window)
            return;
        window.show();
        window.raise();
        window.requestActivate();
    }

    visible: available
    icon.source: "qrc:/Zadi/Ui/assets/brand/logo.png"
    tooltip: "Quorvix Zadi — " + SipService.status
             + (SipService.dnd ? " · Não perturbe" : "")
             + (SipService.voicemailWaiting ? " · Caixa postal" : "")
    onActivated: reason => {
        if (reason === Platform.SystemTrayIcon.Trigger || reason === Platform.SystemTrayIcon.DoubleClick)
            tray.openWindow();
    }

    menu: Platform.Menu {
        Platform.MenuItem {
            text: "Abrir"
            onTriggered: tray.openWindow()
        }
        Platform.MenuItem {
            text: "Não perturbe"
            checkable: true
            checked: SipService.dnd
            onTriggered: SipService.changeDnd(!SipService.dnd)
        }
        Platform.MenuSeparator {}
        Platform.MenuItem {
            text: "Sair"
            onTriggered: AppLifetime.quit()
        }
    }
}
