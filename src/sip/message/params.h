#pragma once
// Params: the ";name=value" parameters of a URI or a header value, in the order written.
// Names compare case-insensitively; values are kept as written, without surrounding quotes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zadi::sip {

struct Param {
    std::string name;
    std::string value;
    bool hasValue = false; // ";lr" has none, ";lr=" has an empty one
    bool quoted = false;   // the value was (and will be written as) a quoted string
};

class Params {
public:
    bool has(std::string_view name) const { return find(name) != nullptr; }
    // The value of a parameter: nullopt when absent, "" when present without a value.
    std::optional<std::string_view> get(std::string_view name) const;
    const Param* find(std::string_view name) const;

    // Replaces the value of an existing parameter or appends a new one.
    void set(std::string_view name, std::string_view value, bool quoted = false);
    void setFlag(std::string_view name); // a parameter without a value
    void remove(std::string_view name);

    const std::vector<Param>& all() const { return items_; }
    bool empty() const { return items_.empty(); }
    void append(Param p) { items_.push_back(std::move(p)); }

    // Writes ";a=b;c" (each parameter preceded by ';'); quoted values are re-escaped.
    void appendTo(std::string& out) const;

private:
    std::vector<Param> items_;
};

} // namespace zadi::sip
