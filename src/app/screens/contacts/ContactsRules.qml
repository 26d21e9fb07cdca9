pragma Singleton
import QtQuick

// How the contacts tab words the contact book.
QtObject {
    // The row's second line: the number, and " · " with the company when there is one.
    function subtitle(contact) {
        return contact.company.length > 0 ? contact.number + " · " + contact.company : contact.number;
    }
    // A stored text on one line for display: line breaks, tabs and other control characters
    // show as blanks (the stored text keeps them).
    function oneLine(text) {
        return String(text).replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]/g, " ");
    }
    // The contact the editor's fields make: texts trimmed; a new contact gets `newId`.
    function build(original, fields, favorite, newId) {
        return {
            id: original ? original.id : newId,
            name: fields.name.trim(),
            number: fields.number.trim(),
            email: fields.email.trim(),
            company: fields.company.trim(),
            notes: fields.notes.trim(),
            favorite: favorite
        };
    }
}
