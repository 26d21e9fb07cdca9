#pragma once
// The accounts' passwords as the telephony service keeps them. Stored passwords are read from
// the credential store in the background, one after another, so that a keyring that asks its
// user to unlock it holds nothing up: a line waits for its own password instead. Writes and
// removals go to the store in the order they were asked for, and nobody waits for them. A
// password the store does not keep lives in memory for the run; at the next start its account
// has none and asks for it.

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>

#ifndef Q_MOC_RUN
#include <QCoro/QCoroTask>
#endif

namespace zadi::platform {
class CredentialStore;
}

namespace zadi::app {

class AccountPasswords : public QObject {
    Q_OBJECT

public:
    enum class State {
        Given,   // known: read from the store, or given by the user or a configuration
        Reading, // being read from the store
        Missing, // the store has none (or could not be read): the user must give it
    };

    // Each password is kept in the store under `keyPrefix` + the account's id: "sip:" for the
    // accounts' own, "turn:" for their TURN servers'.
    explicit AccountPasswords(platform::CredentialStore& store,
                              QString keyPrefix = QStringLiteral("sip:"),
                              QObject* parent = nullptr);
    ~AccountPasswords() override;

    // Reads the stored passwords of these accounts in the background; each read ends with
    // `arrived` or `missing`.
    void load(const QStringList& ids);
    // An account this object has not heard of counts as Given (its record holds its password).
    State stateOf(const QString& id) const;
    // A password given for the account: known from now on, and stored unless the store already
    // holds it. A read still running for the account no longer counts.
    void keep(const QString& id, const QString& password);
    // Forgets the account's password, here and in the store.
    void forget(const QString& id);

signals:
    void arrived(const QString& id, const QString& password);
    void missing(const QString& id);
    // The store did not keep the account's password: it lasts for this run only.
    void notKept(const QString& id);

private:
    using Operation = std::function<QCoro::Task<void>()>;
    void enqueue(Operation operation);
    QCoro::Task<void> drain();
    QCoro::Task<void> read(QString id);
    QCoro::Task<void> write(QString id, QString password);
    QCoro::Task<void> remove(QString id);

    QString keyOf(const QString& id) const { return keyPrefix_ + id; }

    platform::CredentialStore& store_;
    const QString keyPrefix_;
    std::map<QString, State> states_;
    // What the store holds for each account, as far as this run knows.
    std::map<QString, QString> stored_;
    std::deque<Operation> queue_;
    bool draining_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace zadi::app
