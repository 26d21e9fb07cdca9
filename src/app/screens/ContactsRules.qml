pragma Singleton
import QtQuick

// How the contacts tab filters and words the contact book.
QtObject {
    // The contacts that match the search, in the given order. A blank search keeps all; the
    // search is lower-cased but not trimmed; name and company are compared lower-cased, the
    // number as stored; e-mail and notes are not searched.
    function filter(contacts, search) {
        if (search.trim().length === 0)
            return contacts;
        const needle = search.toLowerCase();
        return contacts.filter(c => c.name.toLowerCase().includes(needle)
                                    || c.number.includes(needle)
                                    || c.company.toLowerCase().includes(needle));
    }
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
