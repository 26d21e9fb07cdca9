#include "app/services/sip_service/sip_service_private.h"

#include "app/services/foreground_task.h"
#include "app/services/gateway_service.h"
#include "app/services/presence_service.h"
#include "platform/credential_store.h"
#include "platform/debug_log.h"
#include "platform/preferences.h"

namespace zadi::app {

namespace keys = sip_service_keys;

// Restores the settings and accounts into s_ and returns the active account without connecting it.
// The result is empty when there is no account, or when the service went away while the passwords
// were being read.
QCoro::Task<std::optional<SipAccount>> SipService::loadSavedAccount() {
    platform::Preferences& store = *deps_.preferences;
    _loadHistory();
    s_.dnd = store.getBool(keys::dnd).value_or(false);
    s_.autoAnswer = store.getBool(keys::autoAnswer).value_or(false);
    s_.speakerVolume = store.getDouble(keys::volume).value_or(1.0);
    s_.blfExts = store.getStringList(keys::blfExts).value_or(QStringList());

    bool migrateLegacyKey = false;
    try {
        if (const auto list = store.getString(keys::accounts)) {
            // Emptied before decoding, so text that fails to decode leaves no accounts instead of
            // those from an earlier load.
            s_.accounts.clear();
            s_.accounts = SipAccount::decodeList(*list);
        } else if (const auto single = store.getString(keys::legacyAccount)) {
            s_.accounts.clear();
            s_.accounts.push_back(SipAccount::decode(*single));
            // Reached only after decoding succeeded, so unreadable text does not cause a rewrite.
            // Once the list key exists, the branch above wins and the single-account key is not
            // read again.
            migrateLegacyKey = true;
        }
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("contas: ler falhou: ") +
                           QString::fromUtf8(error.what()));
    }
    // Has to be worked out before the credential store is merged in below. Afterwards nearly every
    // account would have a password and each start would rewrite the store.
    const bool plainPasswordsStored =
        std::any_of(s_.accounts.begin(), s_.accounts.end(),
                    [](const SipAccount& account) { return !account.password.isEmpty(); });
    const auto alive = alive_;
    s_.accounts = co_await withStoredPasswords(s_.accounts);
    if (!*alive)
        co_return std::nullopt;
    // The older single-account key becomes the list; passwords that an earlier version kept in
    // the stored text move to the credential store now rather than at some later change.
    if (migrateLegacyKey || plainPasswordsStored) {
        try {
            co_await _persistAccounts();
        } catch (const std::exception& error) {
            platform::debugLog(QStringLiteral("contas: gravar falhou: ") +
                               QString::fromUtf8(error.what()));
        }
    }
    if (s_.accounts.isEmpty())
        co_return std::nullopt;
    const QString activeId = store.getString(keys::activeAccountId).value_or(QString());
    // An id that is no longer in the list gives -1 and the first account is used: with accounts a
    // and b, a saved "b" gives index 1, a saved "c" falls back to a.
    const int index = indexOfAccount(activeId);
    s_.activeAccount = s_.accounts.at(index >= 0 ? index : 0);
    // A copy: QCoro moves from a named value given to co_return, even from a member.
    co_return std::optional<SipAccount>(s_.activeAccount);
}

// Takes the list by value, so the coroutine fills its own copy while the reads suspend, and the
// caller gets the result as a whole.
QCoro::Task<QList<SipAccount>> SipService::withStoredPasswords(QList<SipAccount> accounts) {
    for (SipAccount& account : accounts) {
        const auto stored = co_await deps_.credentials->read(passwordKey(account.id));
        // Without an entry in the credential store the account keeps the password that was decoded
        // from the text.
        if (stored)
            account.password = *stored;
        platform::DebugLog::registerSecret(account.password);
    }
    co_return accounts;
}

// Account operations overlap while passwords go to the credential store. Their saves run one
// at a time, each taking the list as it stands when its turn comes, so the newest list is saved
// last and no password of a removed account is written after its removal.
QCoro::Task<void> SipService::_persistAccounts() {
    const auto alive = alive_;
    const OneAtATime::Turn turn = co_await accountSaves_.turn();
    if (!*alive)
        co_return;
    const QList<SipAccount> accounts = s_.accounts;
    for (const SipAccount& account : accounts) {
        platform::DebugLog::registerSecret(account.password);
        if (!co_await deps_.credentials->write(passwordKey(account.id), account.password))
            platform::debugLog(QStringLiteral("senha da conta ") + account.id +
                               QStringLiteral(": guardar falhou"));
    }
    deps_.preferences->setString(keys::accounts, SipAccount::encodeStoredList(accounts));
    if (s_.activeAccount)
        deps_.preferences->setString(keys::activeAccountId, s_.activeAccount->id);
}

QCoro::Task<void> SipService::forgetPassword(QString id) {
    // Awaited apart from the condition: GCC 12 leaks this coroutine's frame otherwise.
    const bool removed = co_await deps_.credentials->remove(passwordKey(id));
    if (!removed)
        platform::debugLog(QStringLiteral("senha da conta ") + id +
                           QStringLiteral(": apagar falhou"));
}

// Returns -1 for an unknown id, which callers must test before they index the list.
int SipService::indexOfAccount(const QString& id) const {
    for (int i = 0; i < s_.accounts.size(); ++i)
        if (s_.accounts.at(i).id == id)
            return i;
    return -1;
}

bool SipService::isActive(const QString& id) const {
    return s_.activeAccount && s_.activeAccount->id == id;
}

QCoro::Task<void> SipService::addAccount(SipAccount account) {
    const int index = indexOfAccount(account.id);
    if (index >= 0)
        s_.accounts[index] = account;
    else
        s_.accounts.push_back(account);
    s_.activeAccount = account;
    const auto alive = alive_;
    co_await _persistAccounts();
    co_await _ensurePermissions();
    if (!*alive)
        co_return;
    // Removed again while it was being saved: no line for it.
    if (indexOfAccount(account.id) >= 0)
        _connect(account);
    emit changed();
}

QCoro::Task<void> SipService::removeAccount(QString id) {
    stopLine(id);
    s_.regStates.erase(id);
    const int index = indexOfAccount(id);
    if (index >= 0) {
        const SipAccount removed = s_.accounts.at(index);
        if (!removed.authUser.isEmpty()) {
            PresenceService::stop(removed.authUser);
            GatewayService::removeDevice(removed.authUser, removed.domain);
        }
    }
    const bool wasActive = isActive(id);
    s_.accounts.removeIf([&](const SipAccount& account) { return account.id == id; });
    if (wasActive)
        s_.activeAccount =
            s_.accounts.isEmpty() ? std::nullopt : std::optional<SipAccount>(s_.accounts.first());
    const auto alive = alive_;
    co_await _persistAccounts();
    if (index >= 0)
        co_await forgetPassword(id);
    if (s_.accounts.isEmpty())
        co_await ForegroundServiceManager::start();
    if (!*alive)
        co_return;
    // The lamps may have gone with the removed line: the active account's takes them over.
    _subscribeBlf();
    emit changed();
}

QCoro::Task<void> SipService::switchAccount(QString id) {
    const int index = indexOfAccount(id);
    if (index < 0)
        co_return;
    s_.activeAccount = s_.accounts.at(index);
    // An account that already has a line keeps it; only one without a line is connected. The
    // earlier account's line is not stopped here.
    if (!lineOf(id))
        _connect(*s_.activeAccount);
    // The flag is copied into the coroutine, so it can still be read after the await when the
    // service itself may be gone. Members may be touched only if it is still true.
    const auto alive = alive_;
    co_await _persistAccounts();
    if (*alive)
        emit changed();
}

QCoro::Task<void> SipService::clearAccount() {
    // The ids are needed to delete the passwords after the list has been emptied, hence the copy.
    const QList<SipAccount> forgotten = s_.accounts;
    s_.accounts.clear();
    deps_.preferences->remove(keys::accounts);
    deps_.preferences->remove(keys::activeAccountId);
    deps_.preferences->remove(keys::legacyAccount);
    for (const SipAccount& account : forgotten)
        co_await forgetPassword(account.id);
}

QCoro::Task<void> SipService::importAccounts(QList<SipAccount> imported) {
    for (SipAccount account : imported) {
        const auto same =
            std::find_if(s_.accounts.begin(), s_.accounts.end(),
                         [&](const SipAccount& a) { return sameAccount(a, account); });
        if (same != s_.accounts.end()) {
            // The existing id is kept because the password key and the line are looked up by it.
            // Everything else comes from the imported account.
            account.id = same->id;
            *same = account;
        } else {
            s_.accounts.push_back(account);
        }
        // Overwritten on each pass, so the last imported account ends up active. An empty import
        // leaves the active account unchanged.
        s_.activeAccount = account;
    }
    co_await _persistAccounts();
}

QCoro::Task<void> SipService::setDisplayName(QString id, QString name) {
    const int index = indexOfAccount(id);
    if (index < 0)
        co_return;
    s_.accounts[index] = s_.accounts.at(index).copyWith({.displayName = name});
    // The active account is a copy, so without this it would go on carrying the old name.
    if (isActive(id))
        s_.activeAccount = s_.accounts.at(index);
    const auto alive = alive_;
    co_await _persistAccounts();
    if (*alive)
        emit changed();
}

} // namespace zadi::app
