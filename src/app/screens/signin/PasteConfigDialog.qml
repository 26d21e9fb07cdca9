import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// "Colar configuração": a multi-line field for a configuration text. "Aplicar" hands the text
// over (so does Ctrl+Enter, and a paste too long for the field); "Cancelar", Escape or a tap
// outside give nothing.
AppDialog {
    id: dialog

    signal applied(string text)
    // Far more than a configuration text (a QR code holds a few kilobytes).
    readonly property int fieldLimit: 65536

    function openEmpty() {
        area.text = "";
        open();
    }
    function _apply() {
        const text = area.text;
        close();
        applied(text);
    }

    objectName: "pasteDialog"
    title: "Colar configuração"
    onOpened: area.forceActiveFocus()
    onClosed: area.text = ""

    contentItem: ScrollView {
        implicitWidth: 420
        implicitHeight: Math.min(area.implicitHeight, 6 * area.font.pixelSize * 1.45 + area.topPadding + area.bottomPadding)
        clip: true
        TextArea {
            id: area
            objectName: "pasteField"
            placeholderText: "Cole o QR/config (WSS ou SIP)"
            wrapMode: TextEdit.Wrap
            font.pixelSize: 14
            color: Theme.colors.onSurface
            placeholderTextColor: Theme.colors.onSurfaceVariant
            selectByMouse: true
            inputMethodHints: Qt.ImhMultiLine | Qt.ImhNoPredictiveText
            Accessible.name: "Configuração"
            Accessible.description: placeholderText
            Keys.onTabPressed: nextItemInFocusChain().forceActiveFocus(Qt.TabFocusReason)
            Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            // Ctrl+Enter applies, as "Aplicar" does; a plain Enter starts a new line. A paste that
            // would make the text longer than any configuration is applied at once: laying out
            // megabytes in the field would hold the window for seconds.
            Keys.onPressed: event => {
                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)) {
                    dialog._apply();
                    event.accepted = true;
                } else if (event.matches(StandardKey.Paste)) {
                    const pasted = Clipboard.text();
                    if (area.length + pasted.length <= dialog.fieldLimit)
                        return;
                    event.accepted = true;
                    const text = area.getText(0, area.selectionStart) + pasted + area.getText(area.selectionEnd, area.length);
                    dialog.close();
                    dialog.applied(text);
                }
            }
        }
    }
    buttons: [
        TextButton {
            objectName: "cancelButton"
            text: "Cancelar"
            onClicked: dialog.close()
        },
        FilledButton {
            objectName: "applyButton"
            Layout.fillWidth: false
            implicitHeight: 40
            radius: 20
            font.pixelSize: 14
            text: "Aplicar"
            onClicked: dialog._apply()
        }
    ]
}
