#pragma once
// Expected<T>: a value or the reason it could not be produced. Every parser of the SIP library
// returns one, so malformed input is refused with a readable reason instead of an exception.

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace zadi::sip {

// Why an input was refused, in words fit for a log line or a response's reason phrase, and the
// status a server answers a refused request with (400, or 505 for an unknown SIP version).
struct Error {
    std::string reason;
    int responseCode = 400;
};

template <class T> class Expected {
public:
    Expected(T value)
        : data_(std::in_place_index<0>, std::move(value)) {}
    Expected(Error error)
        : data_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return data_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // Only valid when has_value().
    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only valid when !has_value().
    const Error& error() const { return std::get<1>(data_); }

private:
    std::variant<T, Error> data_;
};

inline Error makeError(std::string reason, int responseCode = 400) {
    return Error{std::move(reason), responseCode};
}

// A piece of the input quoted in an error text, quoted and cut to 40 bytes: an error never grows
// with what a peer sent.
inline std::string quotedExcerpt(std::string_view text) {
    constexpr std::size_t kMax = 40;
    return "'" + std::string(text.substr(0, kMax)) + (text.size() > kMax ? "...'" : "'");
}

} // namespace zadi::sip
