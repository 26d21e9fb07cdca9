import QtQuick
import QtQuick.Controls

// A vertical scrolling page that brings the control with the keyboard focus into view, so Tab
// and a screen reader's focus never land on a control below the fold.
Flickable {
    id: flick

    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    function ensureVisible(item) {
        let inside = item;
        while (inside && inside !== flick.contentItem)
            inside = inside.parent;
        if (!inside)
            return;
        const top = item.mapToItem(flick.contentItem, 0, 0).y;
        const bottom = top + item.height;
        const margin = 8;
        if (top - margin < contentY)
            contentY = Math.max(0, top - margin);
        else if (bottom + margin > contentY + height)
            contentY = Math.min(Math.max(0, contentHeight - height), bottom + margin - height);
    }

    Connections {
        target: flick.Window.window
        function onActiveFocusItemChanged() {
            const item = flick.Window.activeFocusItem;
            if (item)
                flick.ensureVisible(item);
        }
    }
}
