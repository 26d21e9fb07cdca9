#include "app/services/telephony/account_passwords.h"

#include "platform/credential_store.h"
#include "platform/debug_log.h"

namespace zadi::app {

AccountPasswords::AccountPasswords(platform::CredentialStore& store, QString keyPrefix,
                                   QObject* parent)
    : QObject(parent)
    , store_(store)
    , keyPrefix_(std::move(keyPrefix)) {}

AccountPasswords::~AccountPasswords() {
    *alive_ = false;
}

AccountPasswords::State AccountPasswords::stateOf(const QString& id) const {
    const auto found = states_.find(id);
    return found == states_.end() ? State::Given : found->second;
}

void AccountPasswords::load(const QStringList& ids) {
    for (const QString& id : ids) {
        states_[id] = State::Reading;
        enqueue([this, id] { return read(id); });
    }
}

void AccountPasswords::keep(const QString& id, const QString& password) {
    platform::DebugLog::registerSecret(password);
    states_[id] = State::Given;
    const auto stored = stored_.find(id);
    if (stored != stored_.end() && stored->second == password)
        return;
    stored_[id] = password;
    enqueue([this, id, password] { return write(id, password); });
}

void AccountPasswords::forget(const QString& id) {
    states_.erase(id);
    stored_.erase(id);
    enqueue([this, id] { return remove(id); });
}

void AccountPasswords::enqueue(Operation operation) {
    queue_.push_back(std::move(operation));
    if (!draining_)
        drain();
}

QCoro::Task<void> AccountPasswords::drain() {
    const auto alive = alive_;
    draining_ = true;
    while (!queue_.empty()) {
        const Operation operation = std::move(queue_.front());
        queue_.pop_front();
        co_await operation();
        // A store that answers after the service has gone finds nobody to tell.
        if (!*alive)
            co_return;
    }
    draining_ = false;
}

QCoro::Task<void> AccountPasswords::read(QString id) {
    const auto alive = alive_;
    const std::optional<QString> password = co_await store_.read(keyOf(id));
    if (!*alive || stateOf(id) != State::Reading)
        co_return;
    if (password) {
        platform::DebugLog::registerSecret(*password);
        states_[id] = State::Given;
        stored_[id] = *password;
        emit arrived(id, *password);
    } else {
        states_[id] = State::Missing;
        emit missing(id);
    }
}

QCoro::Task<void> AccountPasswords::write(QString id, QString password) {
    const auto alive = alive_;
    const bool kept = co_await store_.write(keyOf(id), password);
    if (!*alive || kept)
        co_return;
    platform::debugLog(QStringLiteral("senha da conta ") + id +
                       QStringLiteral(": guardar falhou; vale só nesta sessão"));
    // The store holds something else (or nothing): a later keep() writes again.
    stored_.erase(id);
    emit notKept(id);
}

QCoro::Task<void> AccountPasswords::remove(QString id) {
    // Awaited apart from the condition: GCC 12 leaks this coroutine's frame otherwise.
    const bool removed = co_await store_.remove(keyOf(id));
    if (!removed)
        platform::debugLog(QStringLiteral("senha da conta ") + id +
                           QStringLiteral(": apagar falhou"));
}

} // namespace zadi::app
