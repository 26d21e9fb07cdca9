#pragma once
// The machine's interface addresses for ICE host candidates: IPv4 and global IPv6, loopback
// included, link-local IPv6 left out.

#include <string>
#include <vector>

namespace zadi::media {

std::vector<std::string> interfaceAddresses();

} // namespace zadi::media
