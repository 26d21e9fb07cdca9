pragma Singleton
import QtQuick

// Which tabs the main shell shows, and which one is shown for a selected index.
QtObject {
    // Every tab screen, in bar order; the busy-lamp panel may be left out of the bar.
    readonly property var screens: ["dialer", "blf", "contacts", "history", "account"]
    // `icon` names the tab's glyph among Icons.
    readonly property var allTabs: [
        { screen: "dialer", label: "Discador", icon: "dialpad" },
        { screen: "blf", label: "Painel", icon: "gridView" },
        { screen: "contacts", label: "Contatos", icon: "contacts" },
        { screen: "history", label: "Histórico", icon: "history" },
        { screen: "account", label: "Conta", icon: "person" }
    ]

    // The panel is hidden only by the boolean false; a text "false", null or absence shows it.
    function tabsFor(settings) {
        const blfEnabled = !(settings && settings["blf_enabled"] === false);
        return allTabs.filter(tab => tab.screen !== "blf" || blfEnabled);
    }

    function clampIndex(index, count) {
        return Math.max(0, Math.min(index, count - 1));
    }
}
