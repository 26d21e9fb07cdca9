// The SIP torture messages (tests/fixtures/sip-torture, byte-exact): every valid one parses to
// the right values and serializes to bytes that parse to the same message; every invalid one is
// refused with a reason. None may crash or hang.
#include "sip/message/message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace zadi::sip {
namespace {

// Opens in binary mode so that line endings and NUL bytes reach the parser exactly as stored. A
// file that cannot be opened records a failure but does not stop the caller, which then gets an
// empty string.
std::string readFixture(std::string_view name) {
    std::ifstream in(std::string(ZADI_TORTURE_DIR) + "/" + std::string(name) + ".dat",
                     std::ios::binary);
    EXPECT_TRUE(in) << name;
    // The stream buffer iterator takes raw characters, whitespace included; the empty braces are
    // the end-of-stream iterator.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using Check = std::function<void(const Message&)>;

// One row of the table. A valid row needs a check, because calling an empty std::function throws;
// an invalid row needs why, because an empty word would be found in whatever reason came back.
struct TortureCase {
    std::string_view name;
    bool valid;
    // Runs twice per test, on the parsed fixture and on its reparsed serialization, so it may
    // depend only on the message it is given.
    Check check;          // valid messages: the values that matter
    // Matched as a case-sensitive substring of the parser's reason, so rewording a reason can
    // break a row.
    std::string_view why; // invalid messages: a word the reason must contain
};

// The table is built on the first call and then shared. Being a function-local static, it is ready
// whenever the suite instantiation below asks for it, whatever the order of static initialization.
// Names and words are views of string literals, so they stay valid for the whole run.
const std::vector<TortureCase>& cases() {
    static const std::vector<TortureCase> table = {
        {"wsinv",
         true,
         [](const Message& m) {
             EXPECT_EQ(m.method(), "INVITE");
             EXPECT_EQ(m.parsedRequestUri()->params.get("unknownparam"), "");
             EXPECT_EQ(m.to()->tag(), "1918181833n");
             // The C++ literal stands for a name that ends in a backslash and a quote: the
             // surrounding quotes are gone and the quoted pairs are already resolved.
             EXPECT_EQ(m.from()->displayName, "J Rosenberg \\\"");
             EXPECT_EQ(m.from()->tag(), "98asjd8");
             // header() gives the text as written, leading zeros included, and not a number.
             EXPECT_EQ(m.header("Max-Forwards"), "0068");
             EXPECT_EQ(m.cseq()->number, 9u);
             auto vias = m.vias();
             // ASSERT guards the indexing below. It returns from this lambda only, so the test
             // body carries on with the serialization step after a failure here.
             ASSERT_EQ(vias->size(), 3u);
             EXPECT_EQ((*vias)[0].host, "192.0.2.2");
             EXPECT_EQ((*vias)[0].branch(), "390skdjuw");
             EXPECT_EQ((*vias)[1].transport, "TCP");
             EXPECT_EQ((*vias)[2].branch(), "z9hG4bK30239");
             EXPECT_EQ(m.header("Subject"), "");
             EXPECT_EQ(m.header("NewFangledHeader"), "newfangled value continued newfangled value");
             EXPECT_EQ(m.header("UnknownHeaderWithUnusualValue"), ";;,,;;,;");
             auto contacts = m.contacts();
             ASSERT_EQ(contacts->contacts.size(), 1u);
             EXPECT_EQ(contacts->contacts[0].displayName, "Quoted string \"\"");
             EXPECT_EQ(contacts->contacts[0].params.get("newparam"), "newvalue");
             EXPECT_EQ(contacts->contacts[0].params.get("q"), "0.33");
             EXPECT_EQ(m.body().size(), 150u);
         },
         {}},
        {"intmeth",
         true,
         [](const Message& m) {
             EXPECT_EQ(m.method(), "!interesting-Method0123456789_*+`.%indeed'~");
             auto uri = m.parsedRequestUri();
             // The user part runs up to the colon before the password, so characters such as ';',
             // '?' and '/' stay inside it and start no parameters or headers.
             EXPECT_EQ(uri->user, "1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*");
             EXPECT_EQ(uri->password, "&it+has=1,weird!*pas$wo~d_too.(doesn't-it)");
             // The NUL is appended as a single char because a C string would end at it. The
             // expected name is 10 + 1 + 6 = 17 bytes, control characters kept.
             EXPECT_EQ(m.to()->displayName, std::string("BEL:\x07 NUL:", 10) + '\0' + " DEL:\x7f");
             EXPECT_EQ(m.from()->displayName, "token1~` token2'+_ token3*%!.-");
             EXPECT_EQ(m.from()->tag(), "_token~1'+`*%!-.");
             EXPECT_EQ(m.from()->params.get("fromParam''~+*_!.-%"), "работающий");
             EXPECT_EQ(m.callId(), "intmeth.word%ZK-!.*_+'@word`~)(><:\\/\"][?}{");
             EXPECT_EQ(m.topVia()->branch(), "z9hG4bK-.!%66*_+`'~");
             // The value begins with the three bytes of a UTF-8 byte order mark, which must be
             // kept as content and not stripped.
             EXPECT_EQ(m.header("extensionHeader-!.%*+_`'~"), "\xEF\xBB\xBF大停電");
         },
         {}},
        {"esc01",
         true,
         [](const Message& m) {
             // The decoded user contains ':' and '@'. The URI has to be split at its delimiters
             // before it is unescaped, and serialize() has to escape these characters again, or
             // the second run of this check would see a different user.
             EXPECT_EQ(m.parsedRequestUri()->user, "sips:user@example.com");
             EXPECT_EQ(m.to()->uri.user, "user");
             EXPECT_EQ(m.from()->uri.user, "I have spaces");
             // Kept in a local because the reference on the next line points into it.
             auto contacts = m.contacts();
             const NameAddr& contact = contacts->contacts.at(0);
             EXPECT_EQ(contact.uri.user, "caller");
             EXPECT_TRUE(contact.uri.params.has("lr"));
             // Escapes are decoded once. Decoding this result again would turn %41 into A and give
             // "valueA".
             EXPECT_EQ(contact.uri.params.get("name"), "value%41");
         },
         {}},
        {"escnull",
         true,
         [](const Message& m) {
             // The explicit length is needed: 5 characters, the NUL and 5 more make 11, while a
             // plain C string would stop after "null-".
             EXPECT_EQ(m.to()->uri.user, std::string("null-\0-null", 11));
             auto contacts = m.contacts();
             ASSERT_EQ(contacts->contacts.size(), 2u);
             EXPECT_EQ(contacts->contacts[1].uri.user, std::string(2, '\0'));
         },
         {}},
        {"esc02",
         true,
         [](const Message& m) {
             // Percent escapes mean nothing in a method. Decoded, %47 and %45 would make this
             // REGISTER, a different request.
             EXPECT_EQ(m.method(), "RE%47IST%45R");
             EXPECT_EQ(m.to()->displayName, "%Z%45");
             // "%fz" is not even a well-formed escape, so a parser that tried to decode a branch
             // would stumble here.
             EXPECT_EQ(m.topVia()->branch(), "z9hG4bK209%fzsnel234");
             // "C%6Fntact" is another header, not a Contact.
             EXPECT_EQ(m.contacts()->contacts.size(), 2u);
             EXPECT_EQ(m.header("C%6Fntact"), "<sip:alias2@host2.example.com>");
         },
         {}},
        {"lwsdisp",
         true,
         [](const Message& m) {
             EXPECT_EQ(m.from()->displayName, "caller");
             EXPECT_EQ(m.from()->tag(), "323");
         },
         {}},
        {"longreq",
         true,
         [](const Message& m) {
             EXPECT_EQ(m.to()->uri.port, 6000);
             EXPECT_EQ(m.from()->tag().size(), 158u);
             auto vias = m.vias();
             ASSERT_EQ(vias->size(), 34u);
             EXPECT_EQ((*vias)[0].host, "sip33.example.com");
             // Index 33 is the last of the 34 entries; with the check on entry 0 it shows that the
             // order is kept.
             EXPECT_EQ((*vias)[33].received(), "192.0.2.5");
             EXPECT_EQ(m.contacts()->contacts.at(0).uri.user.size(), 115u);
         },
         {}},
        {"dblreq",
         true,
         [](const Message& m) {
             // One message per frame: the bytes after Content-Length are not a second message.
             EXPECT_EQ(m.method(), "REGISTER");
             EXPECT_TRUE(m.body().empty());
         },
         {}},
        {"semiuri",
         true,
         [](const Message& m) {
             // The ';' and the inner '@' belong to the user part, so the URI itself ends up with
             // no parameters.
             EXPECT_EQ(m.parsedRequestUri()->user, "user;par=u@example.net");
             EXPECT_TRUE(m.parsedRequestUri()->params.empty());
             EXPECT_EQ(m.headerValues("Accept").size(), 6u);
         },
         {}},
        {"transports",
         true,
         [](const Message& m) {
             auto vias = m.vias();
             ASSERT_EQ(vias->size(), 5u);
             EXPECT_EQ((*vias)[1].transport, "SCTP");
             // A transport name the parser has no special knowledge of is accepted and kept as
             // text.
             EXPECT_EQ((*vias)[3].transport, "UNKNOWN");
         },
         {}},
        {"mpart01",
         true,
         [](const Message& m) {
             auto type = parseMediaType(*m.header("Content-Type"));
             EXPECT_TRUE(type->is("multipart", "mixed"));
             EXPECT_EQ(type->params.get("boundary"), "7a9cbec02ceef655");
             EXPECT_EQ(m.body().size(), 553u);
             EXPECT_TRUE(m.topVia()->rportRequested());
         },
         {}},
        {"unreason",
         true,
         [](const Message& m) {
             EXPECT_EQ(m.statusCode(), 200);
             EXPECT_EQ(m.reasonPhrase(), "= 2**3 * 5**2 но сто девяносто девять - простое");
         },
         {}},
        {"noreason",
         true,
         [](const Message& m) {
             EXPECT_EQ(m.statusCode(), 100);
             // An empty reason phrase is valid and is not treated as a missing field.
             EXPECT_EQ(m.reasonPhrase(), "");
         },
         {}},
        {"badinv01", false, {}, "Via"},
        {"clerr", false, {}, "Content-Length"},
        {"ncl", false, {}, "Content-Length"},
        {"scalar02", false, {}, "CSeq"},
        {"scalarlg", false, {}, "CSeq"},
        {"quotbal", false, {}, "To"},
        {"ltgtruri", false, {}, "Request-URI"},
        {"lwsruri", false, {}, "request line"},
        {"lwsstart", false, {}, "request line"},
        {"trws", false, {}, "version"},
        {"escruri", false, {}, "Request-URI"},
        {"baddate", false, {}, "Date"},
        {"regbadct", false, {}, "Contact"},
        {"badaspec", false, {}, "To"},
        {"baddn", false, {}, "From"},
        {"badvers", false, {}, "version"},
        {"mismatch01", false, {}, "CSeq"},
        {"mismatch02", false, {}, "CSeq"},
        {"bigcode", false, {}, "status code"},
        {"insuf", false, {}, "missing"},
        {"multi01", false, {}, "more than one"},
        {"mcl01", false, {}, "Content-Length"},
        // Well formed, but for the transaction or application layer to judge.
        {"badbranch",
         true,
         [](const Message& m) { EXPECT_EQ(m.topVia()->branch(), "z9hG4bK"); },
         {}},
        {"unkscm",
         true,
         [](const Message& m) {
             // An unfamiliar scheme is no parse error: it maps to Other, and its spelling survives
             // in schemeName.
             EXPECT_EQ(m.parsedRequestUri()->scheme, Uri::Scheme::Other);
             EXPECT_EQ(m.parsedRequestUri()->schemeName, "nobodyknowsthisscheme");
         },
         {}},
        {"novelsc",
         true,
         [](const Message& m) { EXPECT_EQ(m.parsedRequestUri()->schemeName, "soap.beep"); },
         {}},
        {"unksm2",
         true,
         [](const Message& m) {
             EXPECT_EQ(m.to()->uri.schemeName, "isbn");
             // For a scheme whose structure is not parsed, the text after the colon is kept whole,
             // slashes included.
             EXPECT_EQ(m.from()->uri.opaque, "//www.example.com");
             EXPECT_EQ(m.contacts()->contacts.at(0).uri.schemeName, "name");
         },
         {}},
        {"bext01",
         true,
         [](const Message& m) {
             // The parentheses around the vector are required: without them the preprocessor would
             // split the macro's arguments at the comma inside the braces.
             EXPECT_EQ(
                 *parseTokenList(*m.header("Require")),
                 (std::vector<std::string>{"nothingSupportsThis", "nothingSupportsThisEither"}));
         },
         {}},
        {"invut",
         true,
         [](const Message& m) {
             EXPECT_TRUE(
                 parseMediaType(*m.header("Content-Type"))->is("application", "unknownformat"));
             EXPECT_EQ(m.body().size(), 40u);
         },
         {}},
        {"regaut01",
         true,
         [](const Message& m) {
             EXPECT_EQ(m.header("Authorization"), "NoOneKnowsThisScheme opaque-data=here");
         },
         {}},
        {"bcast",
         true,
         [](const Message& m) { EXPECT_EQ(m.vias()->at(1).host, "255.255.255.255"); },
         {}},
        {"zeromf", true, [](const Message& m) { EXPECT_EQ(m.header("Max-Forwards"), "0"); }, {}},
        {"cparam01",
         true,
         [](const Message& m) {
             auto contacts = m.contacts();
             const NameAddr& contact = contacts->contacts.at(0);
             // This row and cparam02 form a pair: the same parameter sits on the contact here and
             // on its URI there. Each also checks that the other list is empty, so a parameter
             // filed in both places fails.
             EXPECT_TRUE(contact.params.has("unknownparam"));
             EXPECT_TRUE(contact.uri.params.empty());
         },
         {}},
        {"cparam02",
         true,
         [](const Message& m) {
             auto contacts = m.contacts();
             const NameAddr& contact = contacts->contacts.at(0);
             EXPECT_TRUE(contact.uri.params.has("unknownparam"));
             EXPECT_TRUE(contact.params.empty());
         },
         {}},
        {"regescrt",
         true,
         [](const Message& m) {
             auto contacts = m.contacts();
             const Uri& uri = contacts->contacts.at(0).uri;
             ASSERT_EQ(uri.headers.size(), 1u);
             // The header value comes back decoded, with the angle brackets and colon that have to
             // be escaped again when the URI is written.
             EXPECT_EQ(uri.headers[0].second, "<sip:sip.example.com>");
         },
         {}},
        {"sdp01",
         true,
         [](const Message& m) { EXPECT_EQ(m.header("Accept"), "text/nobodyKnowsThis"); },
         {}},
        {"inv2543",
         true,
         [](const Message& m) {
             // A missing tag or branch reads as an empty string and does not make the message
             // invalid.
             EXPECT_EQ(m.from()->tag(), "");
             EXPECT_EQ(m.topVia()->branch(), "");
             EXPECT_EQ(m.body().size(), 105u);
             EXPECT_EQ(m.to()->uri.params.all().size(),
                       0u); // bare URI: ;user=phone is the header's
         },
         {}},
    };
    return table;
}

class Torture : public ::testing::TestWithParam<TortureCase> {};

// An invalid row ends after its reason is checked. A valid row goes through parse, check,
// serialize, parse and check again, then a second serialize, so a value lost or altered in writing
// shows up in one of the last steps.
TEST_P(Torture, ParsesOrRefusesAsTheGrammarSays) {
    const TortureCase& c = GetParam();
    const std::string bytes = readFixture(c.name);
    // Stops here if the fixture could not be read; otherwise an invalid row might pass merely
    // because empty input was refused.
    ASSERT_FALSE(bytes.empty());
    auto parsed = parseMessage(bytes);
    if (!c.valid) {
        ASSERT_FALSE(parsed) << c.name << " was accepted";
        EXPECT_NE(parsed.error().reason.find(c.why), std::string::npos) << parsed.error().reason;
        return;
    }
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error().reason;
    c.check(*parsed);
    // What we would send after accepting it is valid and reads back to the same message.
    const std::string wire = parsed->serialize();
    auto again = parseMessage(wire);
    ASSERT_TRUE(again) << again.error().reason << "\n" << wire;
    c.check(*again);
    // The output is compared with the first serialization and not with the fixture, whose spelling
    // may differ. Writing must settle after one pass.
    EXPECT_EQ(again->serialize(), wire);
}

// The row name becomes the last part of the test name, so it has to be unique and made of letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Rfc4475, Torture, ::testing::ValuesIn(cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// Comparing the two sets catches both a fixture without a row and a row without a fixture. For
// wsinv.dat the stem "wsinv" is compared; files with other extensions are ignored.
TEST(Torture, EveryFixtureIsInTheTable) {
    std::set<std::string> named;
    for (const TortureCase& c : cases())
        named.insert(std::string(c.name));
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(ZADI_TORTURE_DIR))
        if (entry.path().extension() == ".dat")
            files.insert(entry.path().stem().string());
    EXPECT_EQ(files, named);
}

TEST(Torture, EveryPrefixOfEveryMessageIsHandled) {
    // Truncated frames: each prefix is parsed or refused, never read past its end (the
    // sanitizers of the test build watch the reads).
    for (const TortureCase& c : cases()) {
        const std::string bytes = readFixture(c.name);
        // Lengths go 0, 7, 14 and so on, staying below the full size, so the complete message is
        // not among them.
        for (std::size_t n = 0; n < bytes.size(); n += 7) {
            // A copy and not a view: reading past the end of a view into bytes would still land
            // inside the message, and the sanitizers would not notice.
            const std::string prefix = bytes.substr(0, n);
            auto parsed = parseMessage(prefix);
            if (!parsed) {
                // Both outcomes are allowed for a prefix, but a refusal has to say why.
                EXPECT_FALSE(parsed.error().reason.empty());
            }
        }
    }
}

} // namespace
} // namespace zadi::sip
