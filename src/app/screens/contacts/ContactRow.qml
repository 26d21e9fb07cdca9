import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Zadi.Ui

// One contact of the book: initials badge, name (with a star for a favourite), number and
// company, and a menu of its actions. The row calls the contact only while `canCall`.
ItemDelegate {
    id: row

    property var contact: ({})
    property bool canCall: false
    readonly property string subtitle: ContactsRules.subtitle(contact)
    signal callRequested()
    signal menuRequested(Item anchor)

    function _call() {
        if (canCall)
            callRequested();
    }

    objectName: "contactRow"
    padding: 0
    leftPadding: 16
    rightPadding: 8
    implicitHeight: 72
    Accessible.name: ContactsRules.oneLine(contact.name) + ", " + ContactsRules.oneLine(subtitle)
                     + (contact.favorite ? ", favorito" : "")
    onClicked: _call()
    Keys.onReturnPressed: _call()
    Keys.onEnterPressed: _call()
    Keys.onMenuPressed: menuRequested(menuButton)
    Accessible.onPressAction: _call()

    contentItem: RowLayout {
        spacing: 16
        Rectangle {
            objectName: "initialsBadge"
            implicitWidth: 40
            implicitHeight: 40
            radius: 20
            color: Theme.colors.primaryContainer
            Text {
                anchors.centerIn: parent
                text: row.contact.initials
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.colors.onPrimaryContainer
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Item {
                Layout.fillWidth: true
                implicitHeight: title.implicitHeight
                Text {
                    id: title
                    objectName: "title"
                    width: Math.min(implicitWidth, parent.width - (star.visible ? star.width + 4 : 0))
                    text: ContactsRules.oneLine(row.contact.name)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: Theme.colors.onSurface
                    Accessible.ignored: true
                }
                Icon {
                    id: star
                    objectName: "favoriteStar"
                    x: title.width + 4
                    anchors.verticalCenter: title.verticalCenter
                    visible: row.contact.favorite === true
                    glyph: Icons.star
                    size: 16
                    color: Tones.amber
                }
            }
            Text {
                objectName: "subtitle"
                Layout.fillWidth: true
                text: ContactsRules.oneLine(row.subtitle)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                color: Theme.colors.onSurfaceVariant
                Accessible.ignored: true
            }
        }
        IconButton {
            id: menuButton
            objectName: "contactMenuButton"
            glyph: Icons.moreVert
            tip: "Ações de " + ContactsRules.oneLine(row.contact.name)
            onClicked: row.menuRequested(menuButton)
        }
    }
    background: Rectangle {
        color: row.down && row.canCall ? Qt.alpha(Theme.colors.onSurface, 0.10) : row.canCall && row.hovered ? Qt.alpha(Theme.colors.onSurface, 0.05) : "transparent"
        FocusFrame { shown: row.activeFocus; gap: -2; radius: 8 }
    }
}
