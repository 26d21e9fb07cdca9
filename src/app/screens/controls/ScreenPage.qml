import QtQuick
import QtQuick.Controls
import Zadi.Ui

// A screen of the program: the themed page with its title bar. A screen opened on top of
// another (`stacked`) gets a back button, and Escape or Alt+Left closes it too, unless the
// screen is busy with something it must not drop (`leavable` false).
Page {
    id: page

    property bool stacked: false
    property bool leavable: true
    property bool titleBarVisible: true
    // The title bar's actions (IconButtons).
    property alias actions: titleBar.actions
    signal backRequested()

    // Not announced itself (the toolkit would call every page a tab): the title bar's heading
    // names the screen, and its controls belong to the window.
    Accessible.ignored: true
    background: Rectangle { color: Theme.colors.surface }
    header: TitleBar {
        id: titleBar
        visible: page.titleBarVisible
        height: visible ? implicitHeight : 0
        title: page.title
        backVisible: page.stacked
        backEnabled: page.leavable
        onBack: page.backRequested()
    }
    onBackRequested: Navigator.pop(page)

    Shortcut {
        enabled: page.stacked && page.leavable && page.enabled && page.StackView.status === StackView.Active
        sequences: [StandardKey.Back, "Escape"]
        onActivated: page.backRequested()
    }
}
