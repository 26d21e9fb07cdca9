/*
 * Works out once, from the stored preferences, whether an account exists. start() sets both flags
 * before it emits changed(), so a listener never sees the boot finished with an outdated account
 * flag.
 */
#include "app_boot.h"

#include "app/config/brand.h"
#include "app/models/sip_account.h"
#include "platform/preferences.h"

namespace zadi::app {

AppBoot::AppBoot(platform::Preferences& preferences, QObject* parent)
    : QObject(parent)
    , preferences_(preferences)
{
}

bool AppBoot::hasStoredAccount(const platform::Preferences& preferences)
{
    try {
        // A stored list settles the answer even when it is empty; the single account is consulted
        // only when there is no list.
        if (const auto list = preferences.getString(QStringLiteral("sip_accounts")))
            return !SipAccount::decodeList(*list).isEmpty();
        if (const auto single = preferences.getString(QStringLiteral("sip_account"))) {
            // The decoded account is discarded: getting past this call without an exception is the
            // test.
            SipAccount::decode(*single);
            return true;
        }
    } catch (const std::exception&) {
        // Unreadable stored accounts count as none; the text stays until the next save.
    }
    return false;
}

bool AppBoot::remoteConfigAvailable() const { return !Brand::centralHost().isEmpty(); }

void AppBoot::start()
{
    if (!booting_)
        return;
    hasAccount_ = hasStoredAccount(preferences_);
    booting_ = false;
    emit changed();
}

} // namespace zadi::app
