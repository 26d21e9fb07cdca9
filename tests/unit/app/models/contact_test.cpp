/*
 * Checks how contacts turn into JSON text and back, how their initials are formed, and how a copy
 * changes the favourite mark. Reading is tolerant of missing, null and unknown members but strict
 * about kinds: one wrong value makes decodeList throw for the whole list. Writing uses one fixed
 * member order, which is what lets the round trip compare texts exactly.
 */
#include "app/models/contact.h"
#include "app/models/decode_error.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using zadi::app::Contact;
using zadi::app::DecodeError;

TEST(ContactText, ListRoundTripKeepsTheTextByteForByte) {
    const QString text = QString::fromUtf8(
        R"([{"id":"1741947907123456","name":"Ávila Souza","number":"201","favorite":true,)"
        R"("email":"avila@example.com","company":"Quorvix","notes":"linha 1\nlinha \"2\""},)"
        R"({"id":"2","name":"bruno","number":"+55 11 5555-0000","favorite":false,"email":"",)"
        R"("company":"","notes":""}])");
    const QList<Contact> contacts = Contact::decodeList(text);
    ASSERT_EQ(contacts.size(), 2);
    EXPECT_EQ(contacts[0].notes, "linha 1\nlinha \"2\"");
    EXPECT_EQ(Contact::encodeList(contacts), text);
    EXPECT_EQ(Contact::encodeList({}), "[]");
}

TEST(ContactText, WritesTheSevenMembersInTheirFixedOrder) {
    // The members arrive in reverse order and ordered_json keeps them so, which proves that the
    // written order comes from Contact and not from the input. The unknown "phone" is dropped.
    const auto object = nlohmann::ordered_json::parse(
        R"({"notes":"n","company":"c","email":"e","favorite":true,"number":"1","name":"a",)"
        R"("id":"i","phone":"ignored"})");
    EXPECT_EQ(Contact::encodeList({Contact::fromJson(object)}),
              R"([{"id":"i","name":"a","number":"1","favorite":true,"email":"e","company":"c",)"
              R"("notes":"n"}])");
}

TEST(ContactText, MissingOrNullMembersReadAsEmptyOrFalse) {
    const Contact expected{.id = "7", .name = "Ana", .number = "201"};
    for (const char* text :
         {R"([{"id":"7","name":"Ana","number":"201"}])",
          R"([{"id":"7","name":"Ana","number":"201","favorite":null,"email":null,)"
          R"("company":null,"notes":null}])"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Contact::decodeList(text), QList<Contact>{expected});
    }
    // An empty object is a valid contact with an empty id; no id is made up, unlike for a SIP
    // account.
    EXPECT_EQ(Contact::decodeList("[{}]"), QList<Contact>{Contact{}});
    EXPECT_TRUE(Contact::decodeList("[]").isEmpty());
}

TEST(ContactText, AnythingOfTheWrongKindFailsTheWholeBook) {
    // The favourite mark accepts neither "true" nor 1. A JSON string holding "[]" is still a
    // string, not a list.
    for (const char* text :
         {R"([{"id":"1"},{"id":"2","favorite":"true"}])", R"([{"id":"1","favorite":1}])",
          R"([{"id":1}])", R"([{"id":"1","name":["Ana"]}])", R"([{"id":"1","number":201}])",
          R"([{"id":"1","notes":{}}])", R"([{"id":"1"},7])", R"([null])", "{}", "null", "\"[]\"",
          "not json", ""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Contact::decodeList(text), DecodeError);
    }
}

TEST(ContactInitials, FirstLettersOfFirstAndLastWord) {
    // Words are split at any white space, including the no-break space, and a single word gives a
    // single letter. A letter is what the reader sees, not one UTF-16 unit: "a" with a combining
    // accent stays whole, and so does an emoji made of a surrogate pair. A name without words
    // gives "#".
    const std::pair<const char*, const char*> cases[] = {
        {"", "#"},
        {" \t\n ", "#"},
        {"ana", "A"},
        {"ana maria souza", "AS"},
        {"  joão \t  silva  ", "JS"},
        {"joão", "J"},
        {"ávila", "Á"},
        {"a\u0301vila costa", "A\u0301C"},
        {"ana\u00a0souza", "AS"},
        {"\U0001F600 feliz", "\U0001F600F"},
        {"Élodie émile", "ÉÉ"},
    };
    for (const auto& [name, initials] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ((Contact{.name = QString::fromUtf8(name)}).initials(),
                  QString::fromUtf8(initials));
    }
}

TEST(ContactCopy, ReplacesOnlyTheFavouriteMark) {
    const Contact contact{.id = "1",
                          .name = "Ana",
                          .number = "201",
                          .favorite = false,
                          .email = "a@example.com",
                          .company = "Q",
                          .notes = "n"};
    Contact expected = contact;
    expected.favorite = true;
    // The argument is the new mark; without one, copyWith returns an equal contact, so a mark of
    // true survives.
    EXPECT_EQ(contact.copyWith(true), expected);
    EXPECT_EQ(contact.copyWith(true).copyWith(false), contact);
    EXPECT_EQ(expected.copyWith(), expected);
}
