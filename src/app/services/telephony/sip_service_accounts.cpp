/*
 * Keeps the list of accounts in memory and in the preferences, and holds a line back until the
 * passwords it needs are there. Loading decodes the stored list and asks for the passwords in the
 * background; each answer is written into its account's record and may then start the waiting
 * line. The active account is a copy of one record, so a change to that record must be written to
 * both. Edits change memory first, then save, and after waiting check that the service still lives
 * before they connect or signal.
 */
#include "app/services/telephony/sip_service_private.h"

#include "app/services/telephony/account_passwords.h"

#include "app/services/central/gateway_service.h"
#include "app/services/central/presence_service.h"
#include "app/services/desktop/foreground_task.h"
#include "platform/debug_log.h"
#include "platform/preferences.h"

namespace zadi::app {

namespace keys = sip_service_keys;

// Restores settings and accounts without connecting a line. Answers the active account, or none
// when no account could be read.
QCoro::Task<std::optional<SipAccount>> SipService::loadSavedAccount() {
    platform::Preferences& store = *deps_.preferences;
    _loadHistory();
    s_.dnd = store.getBool(keys::dnd).value_or(false);
    s_.autoAnswer = store.getBool(keys::autoAnswer).value_or(false);
    s_.speakerVolume = store.getDouble(keys::volume).value_or(1.0);
    s_.blfExts = store.getStringList(keys::blfExts).value_or(QStringList());
    emit settingsChanged();
    emit lampsChanged();

    bool migrateLegacyKey = false;
    try {
        if (const auto list = store.getString(keys::accounts)) {
            // Cleared before decoding, so a text that cannot be read leaves no accounts. Neither
            // rewrite flag is set then, and the stored text stays as it was.
            s_.accounts.clear();
            s_.accounts = SipAccount::decodeList(*list);
        } else if (const auto single = store.getString(keys::legacyAccount)) {
            s_.accounts.clear();
            s_.accounts.push_back(SipAccount::decode(*single));
            migrateLegacyKey = true;
        }
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("contas: ler falhou: ") +
                           QString::fromUtf8(error.what()));
    }
    // A password that an earlier version kept in the stored text moves to the credential store;
    // the others are read from it in the background (each line waits for its own).
    bool plainPasswordsStored = false;
    QStringList stored;
    QStringList storedTurn;
    for (const SipAccount& account : s_.accounts) {
        if (account.password.isEmpty()) {
            stored.push_back(account.id);
        } else {
            plainPasswordsStored = true;
            passwords_->keep(account.id, account.password);
        }
        // Without a TURN server there is no TURN password to read, so the line never waits for
        // one.
        if (account.turnServer.isEmpty())
            continue;
        if (account.turnPassword.isEmpty()) {
            storedTurn.push_back(account.id);
        } else {
            plainPasswordsStored = true;
            turnPasswords_->keep(account.id, account.turnPassword);
        }
    }
    passwords_->load(stored);
    turnPasswords_->load(storedTurn);
    // The older single-account key becomes the list.
    if (migrateLegacyKey || plainPasswordsStored) {
        // A failed save is only logged: the accounts already in memory serve this run.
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
    // An unknown or absent id gives -1 and the first account is taken. With accounts a and b, a
    // stored "b" gives index 1, a stored "x" falls back to a. The list is not empty here, so index
    // 0 exists.
    const int index = indexOfAccount(activeId);
    s_.activeAccount = s_.accounts.at(index >= 0 ? index : 0);
    // A copy: QCoro moves from a named value given to co_return, even from a member.
    co_return std::optional<SipAccount>(s_.activeAccount);
}

QCoro::Task<void> SipService::_persistAccounts() {
    // Passwords go to the credential store without being waited for. A record whose stored
    // password has not arrived (or is missing) holds none: it must not overwrite the stored one.
    for (const SipAccount& account : s_.accounts) {
        // An empty password is kept only when its state is Given, which tells a password that
        // really is empty from one not read yet.
        if (!account.password.isEmpty() ||
            passwords_->stateOf(account.id) == AccountPasswords::State::Given)
            passwords_->keep(account.id, account.password);
        if (!account.turnServer.isEmpty() &&
            (!account.turnPassword.isEmpty() ||
             turnPasswords_->stateOf(account.id) == AccountPasswords::State::Given))
            turnPasswords_->keep(account.id, account.turnPassword);
    }
    deps_.preferences->setString(keys::accounts, SipAccount::encodeStoredList(s_.accounts));
    // With no active account the stored id is left alone; loading copes with an id that matches no
    // account.
    if (s_.activeAccount)
        deps_.preferences->setString(keys::activeAccountId, s_.activeAccount->id);
    co_return;
}

std::optional<SipAccount> SipService::withPassword(const QString& id, const QString& password) {
    const int index = indexOfAccount(id);
    if (index < 0)
        return std::nullopt;
    s_.accounts[index] = s_.accounts.at(index).copyWith({.password = password});
    if (isActive(id))
        s_.activeAccount = s_.accounts.at(index);
    return s_.accounts.at(index);
}

void SipService::passwordArrived(const QString& id, const QString& password) {
    const std::optional<SipAccount> account = withPassword(id, password);
    if (!account)
        return;
    // The order of the two tests matters: the id leaves the waiting set only when nothing more is
    // awaited. If the SIP password comes while the TURN one is still being read, the id stays, and
    // the TURN answer starts the line. Since remove() is true only for an id that was in the set,
    // the later of the two answers connects once.
    if (!waitsForPassword(*account) && waitingForPassword_.remove(id))
        _connect(*account);
    emit accountsChanged();
}

void SipService::passwordMissing(const QString& id) {
    if (indexOfAccount(id) >= 0)
        emit accountsChanged();
}

// The two passwords hold a line back differently. Without a SIP password it waits even when the
// store has none, until the user gives one; for the TURN password it waits only while the reading
// goes on.
bool SipService::waitsForPassword(const SipAccount& account) const {
    return (account.password.isEmpty() &&
            passwords_->stateOf(account.id) != AccountPasswords::State::Given) ||
           (!account.turnServer.isEmpty() && account.turnPassword.isEmpty() &&
            turnPasswords_->stateOf(account.id) == AccountPasswords::State::Reading);
}

void SipService::turnPasswordArrived(const QString& id, const QString& password) {
    const int index = indexOfAccount(id);
    if (index < 0)
        return;
    s_.accounts[index] = s_.accounts.at(index).copyWith({.turnPassword = password});
    if (isActive(id))
        s_.activeAccount = s_.accounts.at(index);
    if (!waitsForPassword(s_.accounts.at(index)) && waitingForPassword_.remove(id))
        _connect(s_.accounts.at(index));
}

void SipService::turnPasswordMissing(const QString& id) {
    platform::debugLog(QStringLiteral("conta ") + id +
                       QStringLiteral(": senha TURN ausente, chamadas sem o relay"));
    const int index = indexOfAccount(id);
    // The line may have been waiting for this answer alone. If the SIP password is still awaited,
    // the id stays in the set and passwordArrived starts the line.
    if (index >= 0 && !waitsForPassword(s_.accounts.at(index)) && waitingForPassword_.remove(id))
        _connect(s_.accounts.at(index));
}

// True only once the store is known to have no password, so the user is not asked while it is
// still being read.
bool SipService::needsPassword(const QString& id) const {
    return passwords_->stateOf(id) == AccountPasswords::State::Missing;
}

void SipService::providePassword(const QString& id, const QString& password) {
    const std::optional<SipAccount> account = withPassword(id, password);
    // An unknown id stops here, before a password is kept for an account that does not exist.
    if (!account)
        return;
    passwords_->keep(id, password);
    waitingForPassword_.remove(id);
    _connect(*account);
    emit accountsChanged();
}

// Answers -1 for an unknown id. The position holds only until the list changes, so look it up
// again after a co_await.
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
    // The coroutine's own share of the flag can still be read if the service is destroyed during a
    // wait; members may be touched only after checking it.
    const auto alive = alive_;
    co_await _persistAccounts();
    co_await _ensurePermissions();
    if (!*alive)
        co_return;
    // Removed again while it was being saved: no line for it.
    if (indexOfAccount(account.id) >= 0)
        _connect(account);
    emit accountsChanged();
}

QCoro::Task<void> SipService::removeAccount(QString id) {
    stopLine(id);
    s_.regStates.erase(id);
    const int index = indexOfAccount(id);
    if (index >= 0) {
        const SipAccount removed = s_.accounts.at(index);
        // Presence and the gateway know the device by this user name, so without one there is
        // nothing to withdraw.
        if (!removed.authUser.isEmpty()) {
            PresenceService::stop(removed.authUser);
            GatewayService::removeDevice(removed.authUser, removed.domain);
        }
    }
    // Noted before the active account is replaced. Removing the active a from a, b, c makes b
    // active; removing b while a is active changes nothing else.
    const bool wasActive = isActive(id);
    s_.accounts.removeIf([&](const SipAccount& account) { return account.id == id; });
    if (wasActive)
        s_.activeAccount =
            s_.accounts.isEmpty() ? std::nullopt : std::optional<SipAccount>(s_.accounts.first());
    const auto alive = alive_;
    co_await _persistAccounts();
    // The index now only tells that the account existed; its position is no longer valid.
    if (index >= 0) {
        waitingForPassword_.remove(id);
        passwords_->forget(id);
        turnPasswords_->forget(id);
    }
    if (s_.accounts.isEmpty())
        co_await ForegroundServiceManager::start();
    if (!*alive)
        co_return;
    // The lamps may have gone with the removed line: the active account's takes them over.
    _subscribeBlf();
    emit accountsChanged();
}

QCoro::Task<void> SipService::switchAccount(QString id) {
    const int index = indexOfAccount(id);
    if (index < 0)
        co_return;
    s_.activeAccount = s_.accounts.at(index);
    // A line that already exists is kept as it is, and the lines of the other accounts are not
    // stopped.
    if (!lineOf(id))
        _connect(*s_.activeAccount);
    const auto alive = alive_;
    co_await _persistAccounts();
    if (*alive)
        emit accountsChanged();
}

QCoro::Task<void> SipService::clearAccount() {
    // The ids are still needed to forget the passwords after the list is emptied.
    const QList<SipAccount> forgotten = s_.accounts;
    s_.accounts.clear();
    deps_.preferences->remove(keys::accounts);
    deps_.preferences->remove(keys::activeAccountId);
    deps_.preferences->remove(keys::legacyAccount);
    for (const SipAccount& account : forgotten) {
        waitingForPassword_.remove(account.id);
        passwords_->forget(account.id);
        turnPasswords_->forget(account.id);
    }
    co_return;
}

QCoro::Task<void> SipService::importAccounts(QList<SipAccount> imported, bool startLines) {
    QList<SipAccount> toStart;
    for (SipAccount account : imported) {
        const auto same =
            std::find_if(s_.accounts.begin(), s_.accounts.end(),
                         [&](const SipAccount& a) { return sameAccount(a, account); });
        if (same != s_.accounts.end()) {
            // Lines and stored passwords are found by id, so the imported account takes over the
            // existing one.
            account.id = same->id;
            // Compared before the old record is overwritten below; afterwards both would be equal
            // and no change would show.
            if (account.needsReconnect(*same) || !lineOf(account.id))
                toStart.push_back(account);
            *same = account;
        } else {
            s_.accounts.push_back(account);
            toStart.push_back(account);
        }
        // Each round overwrites the last, so the final account wins; an empty import leaves the
        // active account alone.
        s_.activeAccount = account;
    }
    const auto alive = alive_;
    co_await _persistAccounts();
    if (!startLines)
        co_return;
    co_await _ensurePermissions();
    if (!*alive)
        co_return;
    for (const SipAccount& account : toStart)
        _connect(account);
    emit accountsChanged();
}

// Changes only the record and saves it; the line is not restarted.
QCoro::Task<void> SipService::setDisplayName(QString id, QString name) {
    const int index = indexOfAccount(id);
    if (index < 0)
        co_return;
    s_.accounts[index] = s_.accounts.at(index).copyWith({.displayName = name});
    if (isActive(id))
        s_.activeAccount = s_.accounts.at(index);
    const auto alive = alive_;
    co_await _persistAccounts();
    if (*alive)
        emit accountsChanged();
}

} // namespace zadi::app
