/*
 * Turns an account's text settings into the media engine's server list, all or nothing: one
 * malformed address rejects the whole set.
 */
#include "account_ice_servers.h"

namespace zadi::app {

// Empty settings are skipped, so with both empty the result is present but holds no servers, which
// callers must tell apart from an absent one.
std::optional<media::IceServers> iceServersOf(const QString& stun, const QString& turn,
                                              const QString& turnUser,
                                              const QString& turnPassword) {
    media::IceServers servers;
    if (!stun.isEmpty()) {
        servers.stun = media::parseStunUri(stun.toStdString());
        if (!servers.stun)
            return std::nullopt;
    }
    if (!turn.isEmpty()) {
        const auto relay = media::parseTurnUri(turn.toStdString(), turnUser.toStdString(),
                                               turnPassword.toStdString());
        if (!relay)
            return std::nullopt;
        servers.turn.push_back(*relay);
    }
    return servers;
}

} // namespace zadi::app
