import QtQuick
import Zadi.Ui
import QtQuick.Controls

// A screen that so far shows only its title in the themed title bar.
Page {
    id: page

    background: Rectangle { color: Theme.colors.surface }
    header: TitleBar {
        title: page.title
    }
}
