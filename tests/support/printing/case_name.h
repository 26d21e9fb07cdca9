#pragma once
// Names the cases of a GoogleTest table after one of their fields, so that CTest lists a case
// as `Table/UriParses.ReadsPartsAndWritesThemBack/sip_alice_pbx_example_com` instead of its
// index. GoogleTest takes letters, digits and underscores: every run of other characters
// becomes one underscore, and an empty field names the case "empty".
//
//   INSTANTIATE_TEST_SUITE_P(Table, UriParses, ::testing::Values(...),
//                            zadi::test::NamedBy<&UriCase::text>{});

#include <QString>

#include <string>
#include <string_view>

namespace zadi::test {

inline std::string caseName(std::string_view text) {
    if (text.empty())
        return "empty";
    std::string name;
    for (const char c : text) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain)
            name += c;
        else if (name.empty() || name.back() != '_')
            name += '_';
    }
    return name;
}

inline std::string caseName(const char* text) {
    return caseName(std::string_view(text));
}

inline std::string caseName(const QString& text) {
    return caseName(text.toStdString());
}

// The generator: the case's `Field` (a text of any kind) as its name.
template <auto Field> struct NamedBy {
    template <typename Info> std::string operator()(const Info& info) const {
        return caseName(info.param.*Field);
    }
};

// The same with the row's number after it, for tables whose texts differ only in punctuation.
template <auto Field> struct NumberedBy {
    template <typename Info> std::string operator()(const Info& info) const {
        return caseName(info.param.*Field) + '_' + std::to_string(info.index);
    }
};

// The generator for a table of texts: the text itself.
struct NamedByValue {
    template <typename Info> std::string operator()(const Info& info) const {
        return caseName(info.param);
    }
};

} // namespace zadi::test
