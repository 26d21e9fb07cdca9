#include "json_reader.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace zadi::platform {

namespace {

using Json = nlohmann::ordered_json;

// Builds the value from the parser's events and stops the parser at the first limit passed.
// (The parser's own callback interface rescans the enclosing array at the end of every object,
// which is quadratic in long lists of records.)
class BoundedBuilder {
public:
    explicit BoundedBuilder(const JsonLimits& limits)
        : limits_(limits) {}

    Json& value() { return root_; }
    const std::string& failure() const { return failure_; }

    bool null() { return put(nullptr) != nullptr; }
    bool boolean(bool value) { return put(value) != nullptr; }
    bool number_integer(Json::number_integer_t value) { return put(value) != nullptr; }
    bool number_unsigned(Json::number_unsigned_t value) { return put(value) != nullptr; }
    bool number_float(Json::number_float_t value, const Json::string_t&) {
        return put(value) != nullptr;
    }
    bool string(Json::string_t& value) { return put(std::move(value)) != nullptr; }
    bool binary(Json::binary_t& value) { return put(Json::binary(std::move(value))) != nullptr; }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool key(Json::string_t& name) {
        if (++open_.back().members > limits_.maxMembers)
            return refuse("objeto JSON com mais de " + std::to_string(limits_.maxMembers) +
                          " membros");
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
        return refuse(std::string("JSON inválido: ") + error.what());
    }

private:
    struct Open {
        Json* value;
        std::size_t members;
    };

    // Puts `value` where the parser is: the root, the next element of the innermost array or the
    // member named by the last key. Only that container grows, so the open ones around it stay
    // where they are.
    Json* put(Json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *open_.back().value;
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& member = parent[key_];
        member = std::move(value);
        return &member;
    }
    bool open(Json&& container) {
        if (open_.size() >= std::size_t(limits_.maxDepth))
            return refuse("JSON aninhado além de " + std::to_string(limits_.maxDepth) + " níveis");
        open_.push_back({put(std::move(container)), 0});
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }
    bool refuse(std::string why) {
        failure_ = std::move(why);
        return false;
    }

    const JsonLimits& limits_;
    Json root_;
    std::vector<Open> open_;
    Json::string_t key_;
    std::string failure_;
};

} // namespace

std::optional<Json> readJson(std::string_view text, const JsonLimits& limits,
                             std::string* failure) {
    const auto refuse = [failure](std::string why) -> std::optional<Json> {
        if (failure)
            *failure = std::move(why);
        return std::nullopt;
    };
    if (text.size() > limits.maxBytes)
        return refuse("JSON de " + std::to_string(text.size()) + " bytes, acima do limite de " +
                      std::to_string(limits.maxBytes));
    BoundedBuilder builder(limits);
    if (!Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                         true, false))
        return refuse(builder.failure());
    return std::move(builder.value());
}

} // namespace zadi::platform
