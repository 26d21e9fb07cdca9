/*
 * Converts contacts to and from JSON and derives the initials shown for a name. Initials are built
 * from whole user-perceived characters rather than UTF-16 units. The list functions reuse the
 * single-contact conversion, so one unreadable contact makes the whole list throw.
 */
#include "contact.h"

#include "json_fields.h"

#include <QTextBoundaryFinder>

namespace zadi::app {

namespace {

// The first user-perceived character of `word` (a letter with its accents, a whole emoji),
// upper-cased.
QString firstLetterUpper(const QString& word) {
    // Grapheme boundaries keep surrogate pairs and combining accents together; taking one QChar
    // could cut an emoji in half.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    // toNextBoundary() gives -1 when it finds no boundary, and one code unit is then taken.
    // Upper-casing can lengthen the text: "ß" becomes "SS".
    return word.left(end > 0 ? end : 1).toUpper();
}

} // namespace

QString Contact::initials() const {
    // simplified() trims the ends and folds tabs and line breaks into single spaces, so " ana
    // maria souza" yields three words and the initials "AS".
    const QStringList words = name.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("#");
    if (words.size() == 1)
        return firstLetterUpper(words.first());
    return firstLetterUpper(words.first()) + firstLetterUpper(words.last());
}

Contact Contact::copyWith(std::optional<bool> newFavorite) const {
    Contact copy = *this;
    // An empty optional differs from false: it keeps the current mark, while false clears it.
    copy.favorite = newFavorite.value_or(favorite);
    return copy;
}

Contact Contact::fromJson(const nlohmann::ordered_json& object) {
    json::requireObject(object, "a contact");
    Contact contact;
    contact.id = json::text(object, "id");
    contact.name = json::text(object, "name");
    contact.number = json::text(object, "number");
    contact.favorite = json::boolean(object, "favorite");
    contact.email = json::text(object, "email");
    contact.company = json::text(object, "company");
    contact.notes = json::text(object, "notes");
    return contact;
}

nlohmann::ordered_json Contact::toJson() const {
    json::Json object = json::Json::object();
    object["id"] = json::string(id);
    object["name"] = json::string(name);
    object["number"] = json::string(number);
    object["favorite"] = favorite;
    object["email"] = json::string(email);
    object["company"] = json::string(company);
    object["notes"] = json::string(notes);
    return object;
}

QString Contact::encodeList(const QList<Contact>& contacts) {
    return json::encodeArray(contacts);
}

QList<Contact> Contact::decodeList(const QString& text) {
    return json::decodeArray<Contact>(text, "contacts");
}

} // namespace zadi::app
