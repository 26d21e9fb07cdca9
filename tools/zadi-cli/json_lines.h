#pragma once
// The output of zadi-cli: one JSON object per line on standard output, flushed at once.

#include <nlohmann/json.hpp>

#include <cstdio>

namespace zadi::cli {

inline void printLine(const nlohmann::ordered_json& object) {
    std::fputs(
        (object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n").c_str(),
        stdout);
    std::fflush(stdout);
}

} // namespace zadi::cli
