import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// The themed controls side by side, for review of the theme in both brightnesses.
Page {
    objectName: "ThemeGallery"
    background: Rectangle { color: Theme.colors.surface }
    header: TitleBar { title: "Quorvix Zadi" }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16
        BrandLogo { Layout.alignment: Qt.AlignHCenter }
        AppTextField { Layout.fillWidth: true; label: "Usuário" }
        AppTextField { Layout.fillWidth: true; label: "Senha"; text: "201"; echoMode: TextInput.Password }
        FilledButton { text: "Entrar" }
        FilledButton { text: "Desativado"; enabled: false }
        AppCard {
            Layout.fillWidth: true
            implicitHeight: 88
            Label {
                anchors.centerIn: parent
                text: "Cartão"
                color: Theme.colors.onSurface
            }
        }
        Item { Layout.fillHeight: true }
    }
}
