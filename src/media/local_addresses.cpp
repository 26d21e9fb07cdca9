/*
 * Lists the addresses of the interfaces that are up as text, in the system's order and without
 * repeats; a failed query gives an empty list.
 */
#include "local_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace zadi::media {

std::vector<std::string> interfaceAddresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before its
        // family is read.
        if (!it->ifa_addr || !(it->ifa_flags & IFF_UP))
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (it->ifa_addr->sa_family == AF_INET) {
            sockaddr_in address;
            // Copying into a typed structure avoids reading the generic one through a pointer of
            // another type.
            std::copy_n(reinterpret_cast<const char*>(it->ifa_addr), sizeof address,
                        reinterpret_cast<char*>(&address));
            inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        } else if (it->ifa_addr->sa_family == AF_INET6) {
            sockaddr_in6 address;
            std::copy_n(reinterpret_cast<const char*>(it->ifa_addr), sizeof address,
                        reinterpret_cast<char*>(&address));
            // Such an address works only together with its interface, which this text would not
            // name.
            if (IN6_IS_ADDR_LINKLOCAL(&address.sin6_addr))
                continue;
            inet_ntop(AF_INET6, &address.sin6_addr, text, sizeof text);
        } else {
            continue;
        }
        if (std::find(out.begin(), out.end(), text) == out.end())
            out.emplace_back(text);
    }
    freeifaddrs(list);
    return out;
}

} // namespace zadi::media
