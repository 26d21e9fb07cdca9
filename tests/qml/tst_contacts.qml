import QtQuick
import QtQuick.Controls
import QtTest
import Zadi.Ui
import Zadi.Services
import Zadi.Stage

// The contacts tab: the search rule, the list in display order, the editor (new, edit, the
// required fields), each contact's menu, calling, and text that must not break the layout.
TestCase {
    id: testCase
    name: "Contacts"
    when: windowShown
    visible: true
    width: 420
    height: 760

    Component {
        id: screenComponent
        InAppContactsScreen {
            width: 420
            height: 760
        }
    }

    function init() {
        Stage.reset();
    }

    function contact(id, name, number, extra) {
        return Object.assign({ id: id, name: name, number: number, favorite: false, email: "", company: "", notes: "" }, extra || {});
    }
    function stored(contacts) {
        for (const c of contacts)
            ContactsService.saveContact(c);
    }
    function makeScreen() {
        const screen = createTemporaryObject(screenComponent, testCase);
        verify(screen);
        waitForRendering(screen);
        return screen;
    }
    function rows(screen) {
        const list = findChild(screen, "contactsList");
        const found = [];
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain);
            found.push(findChild(list.itemAtIndex(i), "contactRow"));
        }
        return found;
    }
    function names(screen) {
        return rows(screen).map(r => r.contact.name);
    }
    function chooseInMenu(screen, row, value) {
        mouseClick(findChild(row, "contactMenuButton"));
        const menu = findChild(screen, "contactMenu");
        tryVerify(() => menu.opened);
        const entry = findChild(menu.contentItem, "menu_" + value);
        verify(entry, value);
        mouseClick(entry);
        tryVerify(() => !menu.visible);
        return entry;
    }
    function openEditor(screen) {
        mouseClick(findChild(screen, "addContactButton"));
        const editor = findChild(screen, "contactEditor");
        tryVerify(() => editor.opened);
        return editor;
    }
    function fill(editor, fields) {
        for (const key in fields)
            findChild(editor, key + "Field").text = fields[key];
    }

    readonly property var book: [
        contact("1", "Ana Silva", "2001", { company: "Acme" }),
        contact("2", "Bruno", "98765-4321", { email: "sil@x.com", notes: "sil" }),
        contact("3", "Carla", "2003", { company: "Silício Ltda" }),
        contact("4", "Silvana Souza", "2004")
    ]

    function test_filter_data() {
        return [
            { tag: "empty", search: "", ids: ["1", "2", "3", "4"] },
            { tag: "blanks only", search: "   ", ids: ["1", "2", "3", "4"] },
            { tag: "name or company, any case", search: "SIL", ids: ["1", "3", "4"] },
            { tag: "part of a number", search: "65-4", ids: ["2"] },
            { tag: "e-mail and notes never", search: "sil@", ids: [] },
            { tag: "leading blank kept", search: " sil", ids: ["1"] },
            { tag: "trailing blank kept", search: "ana ", ids: ["1", "4"] },
            { tag: "no match", search: "zzz", ids: [] }
        ];
    }
    function test_filter(data) {
        stored(book);
        const screen = makeScreen();
        findChild(screen, "searchField").text = data.search;
        compare(rows(screen).map(r => r.contact.id), data.ids);
    }

    function test_subtitle() {
        compare(ContactsRules.subtitle(book[0]), "2001 · Acme");
        compare(ContactsRules.subtitle(book[1]), "98765-4321");
    }

    function test_emptyBookAndNoMatchShowTheEmptyView() {
        const screen = makeScreen();
        const empty = findChild(screen, "contactsEmpty");
        verify(empty.visible);
        stored(book);
        tryVerify(() => !empty.visible);
        findChild(screen, "searchField").text = "nobody";
        verify(empty.visible);
        compare(findChild(screen, "contactsList").visible, false);
    }

    function test_favouritesFirstThenByName() {
        stored([contact("1", "Carla", "1"), contact("2", "bruno", "2"), contact("3", "Ávila", "3"),
                contact("4", "Zeca", "4", { favorite: true }), contact("5", "ana", "5", { favorite: true })]);
        const screen = makeScreen();
        compare(names(screen), ["ana", "Zeca", "bruno", "Carla", "Ávila"]);
        const shown = rows(screen);
        verify(findChild(shown[0], "favoriteStar").visible);
        verify(!findChild(shown[2], "favoriteStar").visible);
        findChild(screen, "searchField").text = "a";
        compare(names(screen), ["ana", "Zeca", "Carla", "Ávila"], "the search keeps the order");
    }

    function test_newContactIsSavedTrimmed() {
        Stage.advance(1234);
        const screen = makeScreen();
        const editor = openEditor(screen);
        compare(editor.title, "Novo contato");
        tryVerify(() => findChild(editor, "nameField").input.activeFocus, 1000, "the name has the keyboard");
        fill(editor, { name: "  Ana Maria Souza ", number: " 2001 ", company: " Acme ", email: "ana@acme", notes: " VIP " });
        mouseClick(findChild(editor, "favoriteBox"));
        mouseClick(findChild(editor, "editorSave"));
        tryVerify(() => !editor.visible);
        const saved = ContactsService.contacts;
        compare(saved.length, 1);
        compare(saved[0].name, "Ana Maria Souza");
        compare(saved[0].number, "2001");
        compare(saved[0].company, "Acme");
        compare(saved[0].email, "ana@acme");
        compare(saved[0].notes, "VIP");
        compare(saved[0].favorite, true);
        compare(saved[0].id, String(Stage.now() * 1000), "the clock in microseconds");
        const row = rows(screen)[0];
        compare(findChild(row, "subtitle").text, "2001 · Acme");
        compare(row.contact.initials, "AS");
    }

    function test_requiredFieldsKeepTheEditorOpen_data() {
        return [
            { tag: "blank name", name: "   ", number: "2001", nameError: "Informe", numberError: "" },
            { tag: "empty number", name: "Ana", number: "", nameError: "", numberError: "Informe" },
            { tag: "both", name: "", number: " ", nameError: "Informe", numberError: "Informe" }
        ];
    }
    function test_requiredFieldsKeepTheEditorOpen(data) {
        const screen = makeScreen();
        const editor = openEditor(screen);
        fill(editor, { name: data.name, number: data.number });
        compare(findChild(editor, "nameField").error, "", "nothing is checked while typing");
        mouseClick(findChild(editor, "editorSave"));
        wait(0);
        verify(editor.opened, "the editor stays open");
        compare(findChild(editor, "nameField").error, data.nameError);
        compare(findChild(editor, "numberField").error, data.numberError);
        compare(ContactsService.contacts.length, 0);
    }

    function test_cancellingTheEditorSavesNothing_data() {
        return [ { tag: "Cancelar", how: "button" }, { tag: "Escape", how: "escape" } ];
    }
    function test_cancellingTheEditorSavesNothing(data) {
        const screen = makeScreen();
        const editor = openEditor(screen);
        fill(editor, { name: "Ana", number: "2001" });
        if (data.how === "button")
            mouseClick(findChild(editor, "editorCancel"));
        else
            keyClick(Qt.Key_Escape);
        tryVerify(() => !editor.visible);
        compare(ContactsService.contacts.length, 0);
        compare(findChild(editor, "nameField").text, "", "the typed text is not kept");
    }

    // The one editor opens fresh each time: a new contact after an edit starts empty, without
    // the earlier messages.
    function test_editorOpensFresh() {
        stored([contact("1", "Ana", "2001", { favorite: true, company: "Acme" })]);
        const screen = makeScreen();
        chooseInMenu(screen, rows(screen)[0], "edit");
        const editor = findChild(screen, "contactEditor");
        tryVerify(() => editor.opened);
        fill(editor, { name: " " });
        mouseClick(findChild(editor, "editorSave"));
        compare(findChild(editor, "nameField").error, "Informe");
        keyClick(Qt.Key_Escape);
        tryVerify(() => !editor.visible);
        openEditor(screen);
        compare(editor.title, "Novo contato");
        for (const name of ["name", "number", "company", "email", "notes"]) {
            compare(findChild(editor, name + "Field").text, "", name);
            compare(findChild(editor, name + "Field").error, "", name);
        }
        verify(!findChild(editor, "favoriteBox").checked);
    }

    // Editing keeps the id and the place in the stored order; the row moves by name.
    function test_editKeepsIdAndStoredPlace() {
        stored([contact("1", "Ana", "2001"), contact("2", "Bruno", "2002")]);
        const screen = makeScreen();
        chooseInMenu(screen, rows(screen)[0], "edit");
        const editor = findChild(screen, "contactEditor");
        tryVerify(() => editor.opened);
        compare(editor.title, "Editar contato");
        compare(findChild(editor, "nameField").text, "Ana");
        fill(editor, { name: "Zuleica" });
        mouseClick(findChild(editor, "editorSave"));
        tryVerify(() => !editor.visible);
        compare(names(screen), ["Bruno", "Zuleica"]);
        compare(JSON.parse(Stage.storedContacts()).map(c => [c.id, c.name]), [["1", "Zuleica"], ["2", "Bruno"]]);
    }

    function test_favouriteFromTheMenu() {
        stored([contact("1", "Ana", "2001"), contact("2", "Zeca", "2002", { favorite: true })]);
        const screen = makeScreen();
        compare(names(screen), ["Zeca", "Ana"]);
        const entry = chooseInMenu(screen, rows(screen)[0], "fav");
        compare(entry.text, "Desfavoritar");
        compare(names(screen), ["Ana", "Zeca"]);
        verify(!findChild(rows(screen)[1], "favoriteStar").visible);
        compare(chooseInMenu(screen, rows(screen)[0], "fav").text, "Favoritar");
        compare(names(screen), ["Ana", "Zeca"]);
        verify(findChild(rows(screen)[0], "favoriteStar").visible);
    }

    // The menu from the keyboard: the menu key opens it, arrows move, Enter chooses once.
    function test_menuFromTheKeyboard() {
        stored([contact("1", "Ana", "2001")]);
        const screen = makeScreen();
        findChild(screen, "contactsList").forceActiveFocus();
        keyClick(Qt.Key_Menu);
        const menu = findChild(screen, "contactMenu");
        tryVerify(() => menu.opened);
        keyClick(Qt.Key_Down);
        keyClick(Qt.Key_Down);
        compare(menu.currentIndex, 1);
        keyClick(Qt.Key_Return);
        tryVerify(() => !menu.visible);
        compare(JSON.parse(Stage.storedContacts())[0].favorite, true, "toggled exactly once");
    }

    // Favouring, editing and deleting a contact change its row only: the list keeps where it was
    // scrolled to and which row has the keyboard (a favoured contact's row takes it along to the
    // top), and the rows around are not built again.
    function test_changesKeepTheListsPlace_data() {
        return [
            { tag: "favour", change: c => ContactsService.toggleFavoriteOf(c), current: 0, nextAt: 21 },
            { tag: "edit", change: c => ContactsService.saveContact(Object.assign({}, c, { company: "Nova" })), current: 20, nextAt: 21 },
            { tag: "delete", change: c => ContactsService.removeContact(c.id), current: 20, nextAt: 20 }
        ];
    }
    function test_changesKeepTheListsPlace(data) {
        const many = [];
        for (let i = 0; i < 40; ++i)
            many.push(contact(String(i), "Contato " + (i < 10 ? "0" : "") + i, String(2000 + i)));
        stored(many);
        const screen = makeScreen();
        const list = findChild(screen, "contactsList");
        list.forceActiveFocus();
        list.currentIndex = 20;
        list.positionViewAtIndex(20, ListView.Center);
        const contentY = list.contentY;
        const changed = list.itemAtIndex(20);
        const next = list.itemAtIndex(21);
        const target = changed.entry;
        data.change(target);
        tryVerify(() => list.count === (data.tag === "delete" ? 39 : 40));
        tryCompare(list, "currentIndex", data.current, 1000, "the keyboard's row");
        wait(20);
        compare(list.contentY, contentY, "the scroll position");
        verify(list.itemAtIndex(data.nextAt) === next, "the row below was built again");
        if (data.tag === "edit") {
            verify(list.itemAtIndex(20) === changed, "the edited contact's row was built again");
            compare(changed.entry.company, "Nova");
        }
    }

    function test_deleteIsImmediate() {
        stored([contact("1", "Ana", "2001"), contact("2", "Bruno", "2002")]);
        const screen = makeScreen();
        chooseInMenu(screen, rows(screen)[0], "del");
        compare(names(screen), ["Bruno"]);
        compare(JSON.parse(Stage.storedContacts()).map(c => c.id), ["2"]);
    }

    // Calls go through the telephony service with the number as stored; without registration a
    // tap and "Ligar" do nothing, while the other entries still work.
    function test_calling_data() {
        return [
            { tag: "row, registered", how: "row", registration: "registered", placed: ["sip:2001@pbx.example.com.br"] },
            { tag: "menu, registered", how: "menu", registration: "registered", placed: ["sip:2001@pbx.example.com.br"] },
            { tag: "row, not registered", how: "row", registration: "failed", placed: [] },
            { tag: "menu, not registered", how: "menu", registration: "failed", placed: [] },
            { tag: "keyboard, registered", how: "key", registration: "registered", placed: ["sip:2001@pbx.example.com.br"] }
        ];
    }
    function test_calling(data) {
        Stage.signIn("201", "Ana");
        Stage.registration(data.registration);
        stored([contact("1", "Ana", "2001")]);
        const screen = makeScreen();
        const row = rows(screen)[0];
        if (data.how === "row") {
            mouseClick(row, 60, row.height / 2);
        } else if (data.how === "menu") {
            chooseInMenu(screen, row, "call");
        } else {
            findChild(screen, "contactsList").forceActiveFocus();
            verify(row.activeFocus);
            keyClick(Qt.Key_Return);
        }
        wait(0);
        compare(Stage.placed(), data.placed);
    }

    // Long, right-to-left, emoji and control characters are stored exactly (apart from the
    // trim) and shown on one line inside the row.
    function test_unusualTextIsKeptAndFits_data() {
        return [
            { tag: "very long", name: "Maria ".repeat(80) + "Fim", number: "2".repeat(200) },
            { tag: "right to left", name: "محمد عبد الله", number: "٢٠٠١", company: "شركة" },
            { tag: "emoji", name: "Ana 👩🏽‍💻 Souza", number: "2001", company: "Café ☕" },
            { tag: "control characters", name: "Ana\tMaria\nSouza\u0007", number: "20\u000101", company: "A\u2028B" }
        ];
    }
    function test_unusualTextIsKeptAndFits(data) {
        const given = contact("1", data.name, data.number, { company: data.company || "" });
        stored([given]);
        const screen = makeScreen();
        const row = rows(screen)[0];
        compare(row.contact.name, data.name);
        compare(JSON.parse(Stage.storedContacts())[0].name, data.name);
        compare(JSON.parse(Stage.storedContacts())[0].number, data.number);
        compare(row.height, 72);
        for (const name of ["title", "subtitle"]) {
            const label = findChild(row, name);
            compare(label.lineCount, 1, name);
            verify(label.width > 40, name + " shows");
            verify(label.mapToItem(row, 0, 0).x + label.width <= row.width, name + " fits");
        }
        const menuButton = findChild(row, "contactMenuButton");
        verify(menuButton.mapToItem(row, 0, 0).x + menuButton.width <= row.width, "the menu stays on the row");
        chooseInMenu(screen, row, "edit");
        const editor = findChild(screen, "contactEditor");
        tryVerify(() => editor.opened);
        mouseClick(findChild(editor, "editorSave"));
        tryVerify(() => !editor.visible);
        compare(JSON.parse(Stage.storedContacts())[0], Object.assign({}, given, { name: data.name.trim(), number: data.number.trim() }),
                "editing and saving keeps every character");
    }

    function test_aFailedWriteIsReported() {
        stored([contact("1", "Ana", "2001")]);
        Stage.failStoreWrites(true);
        let message = null;
        ContactsService.removeContact("1").then(text => message = text);
        tryVerify(() => message !== null);
        verify(message.length > 0, "the store's failure reaches the screen");
    }
}
