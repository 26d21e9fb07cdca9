#pragma once
// An account's STUN and TURN settings as the media engine takes them.

#include "media/ice_servers.h"

#include <QString>

#include <optional>

namespace zadi::app {

// The servers of these settings ("" for none); absent when a server that is set is no STUN or
// TURN URI (see media/ice_servers.h).
std::optional<media::IceServers> iceServersOf(const QString& stun, const QString& turn,
                                              const QString& turnUser, const QString& turnPassword);
} // namespace zadi::app
