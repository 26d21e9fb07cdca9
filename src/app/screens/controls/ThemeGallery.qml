import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// The themed controls and the screens' shared pieces side by side, for review of the theme in
// both brightnesses.
Page {
    objectName: "ThemeGallery"
    background: Rectangle { color: Theme.colors.surface }
    header: TitleBar {
        title: "Quorvix Zadi"
        IconButton { glyph: Icons.deleteSweep; tip: "Ação" }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        StatusPill { Layout.alignment: Qt.AlignHCenter; text: "Online"; tone: Tones.green }
        AppTextField { Layout.fillWidth: true; label: "Usuário" }
        FormField { Layout.fillWidth: true; label: "Senha"; text: "201"; glyph: Icons.lock; echoMode: TextInput.Password }
        FormField { id: empty; Layout.fillWidth: true; label: "Código de cadastro"; glyph: Icons.key; Component.onCompleted: validate() }
        FilledButton { text: "Entrar"; glyph: Icons.networkSettings }
        FilledButton { text: "Desativado"; enabled: false }
        OutlinedButton { Layout.fillWidth: true; text: "Colar configuração"; glyph: Icons.paste }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 16
            TextButton { text: "Copiar"; glyph: Icons.copy }
            CircleButton { diameter: 56; glyphSize: 26; glyph: Icons.call; tip: "Ligar"; fill: Tones.greenFill; ink: Tones.onFill }
            CircleButton { diameter: 56; glyphSize: 26; glyph: Icons.callEnd; tip: "Desligar"; fill: Tones.redFill; ink: Tones.onFill }
        }
        AppCard {
            Layout.fillWidth: true
            implicitHeight: 56
            Label {
                anchors.centerIn: parent
                text: "Cartão"
                color: Theme.colors.onSurface
            }
        }
        Item { Layout.fillHeight: true }
    }
}
