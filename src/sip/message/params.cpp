/*
 * Edits and writes an ordered list of parameters whose names compare without regard to case.
 * append() does not check for duplicates, so a name can occur twice: lookups and changes use the
 * first match, while removal drops them all. A change keeps the parameter's place and the spelling
 * of its name.
 */
#include "sip/message/params.h"

#include "sip/message/header_names.h"
#include "sip/message/lexer.h"

#include <algorithm>

namespace zadi::sip {

const Param* Params::find(std::string_view name) const {
    for (const Param& p : items_)
        if (equalsIgnoreCase(p.name, name))
            return &p;
    return nullptr;
}

// The view points into the stored value, so it must not be used once the list has been changed.
std::optional<std::string_view> Params::get(std::string_view name) const {
    if (const Param* p = find(name))
        return std::string_view(p->value);
    return std::nullopt;
}

void Params::set(std::string_view name, std::string_view value, bool quoted) {
    for (Param& p : items_) {
        if (equalsIgnoreCase(p.name, name)) {
            p.value = std::string(value);
            p.hasValue = true;
            p.quoted = quoted;
            return;
        }
    }
    items_.push_back(Param{std::string(name), std::string(value), true, quoted});
}

void Params::setFlag(std::string_view name) {
    for (Param& p : items_) {
        if (equalsIgnoreCase(p.name, name)) {
            p.value.clear();
            p.hasValue = false;
            p.quoted = false;
            return;
        }
    }
    items_.push_back(Param{std::string(name), {}, false, false});
}

void Params::remove(std::string_view name) {
    std::erase_if(items_, [&](const Param& p) { return equalsIgnoreCase(p.name, name); });
}

void Params::appendTo(std::string& out) const {
    for (const Param& p : items_) {
        out.push_back(';');
        out += p.name;
        // Tests hasValue, not an empty value, so ";lr" and ";lr=" stay distinct when written.
        if (!p.hasValue)
            continue;
        out.push_back('=');
        if (p.quoted)
            detail::appendQuoted(out, p.value);
        else
            out += p.value;
    }
}

} // namespace zadi::sip
