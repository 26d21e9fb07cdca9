#pragma once
// The settings a line starts its user agent with, from the account it serves.

#include "app/models/sip_account.h"
#include "sip/ua/user_agent_settings.h"

namespace zadi::app {

// `acceptInvalidCertificates` is the build's choice for every line; an account's own pinned
// certificate is added on top of it.
sip::UserAgentSettings lineSettings(const SipAccount& account, bool acceptInvalidCertificates);

} // namespace zadi::app
