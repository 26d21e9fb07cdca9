pragma Singleton
import QtQuick

// What the account screens show, from the service's account maps: the header's name, which rows
// can be removed, and a failure's message as the user reads it.
QtObject {
    // The header's name: the display name as it is when not empty, else the shown user; "—"
    // without an account.
    function headerName(account) {
        if (!account || !account.id)
            return "—";
        return account.displayName.length > 0 ? account.displayName : account.shownUser;
    }
    // A value of the details card, "—" without an account.
    function detail(account, key) {
        return account && account.id ? account[key] : "—";
    }
    // Only one of several accounts can be removed, and never one the central server delivered.
    function canRemove(account, count) {
        return count >= 2 && !account.remote;
    }
    // The status colour's meaning: "registered", "connecting" or "error".
    function statusKind(registered, connecting) {
        return registered ? "registered" : connecting ? "connecting" : "error";
    }
    // A failure's text without the first "Exception: " it carries.
    function failureText(text) {
        return String(text).replace("Exception: ", "");
    }
}
