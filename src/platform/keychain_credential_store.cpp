#include "keychain_credential_store.h"

#include "debug_log.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace zadi::platform {

namespace {

// A job may still be inside its own finished signal when its owner lets go of it, so destruction
// is left to the event loop.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
template <typename J> using JobPtr = std::unique_ptr<J, DeleteLater>;

template <typename J> JobPtr<J> makeJob(const QString& service, const QString& key) {
    JobPtr<J> job(new J(service));
    // By default a job deletes itself after finishing; here JobPtr owns it, and its error and text
    // are read after that point.
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // it would keep secrets in a plain settings file
    job->setKey(key);
    return job;
}

// Runs a system store job to its end, whether it finishes at once or later on the event loop.
QCoro::Task<void> run(QKeychain::Job& job) {
    // Connected before start: a job that finishes inside start() has already emitted, and awaiting
    // it afterwards would wait for a signal that is not coming.
    bool finished = false;
    const auto connection =
        QObject::connect(&job, &QKeychain::Job::finished, [&finished] { finished = true; });
    job.start();
    if (!finished)
        co_await qCoro(&job, &QKeychain::Job::finished);
    // The lambda refers to a local of this coroutine, so it must not stay connected once the frame
    // is gone.
    QObject::disconnect(connection);
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service)
    : service_(std::move(service)) {}

// Calls may overlap: one that began while backend_ was Unknown follows the decision of whichever
// finished first.
bool KeychainCredentialStore::settle(int error) {
    // Without a secret service every call ends in OtherError; any other outcome proves the
    // store is there. Only the first answer decides: later failures are ordinary failures.
    if (backend_ != Backend::Unknown)
        return backend_ == Backend::Memory;
    if (error != QKeychain::OtherError) {
        backend_ = Backend::System;
        return false;
    }
    backend_ = Backend::Memory;
    debugLog(
        QStringLiteral("cofre de senhas indisponível; senhas ficam só na memória desta sessão"));
    return true;
}

QCoro::Task<std::optional<QString>> KeychainCredentialStore::read(QString key) {
    // A secret the system store did not keep is the newest one of this run.
    if (const auto kept = co_await memory_.read(key))
        co_return kept;
    if (backend_ == Backend::Memory)
        co_return std::nullopt;
    const auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    co_await run(*job);
    const QKeychain::Error error = job->error();
    if (settle(error) || error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (error != QKeychain::NoError) {
        debugLog(QStringLiteral("cofre de senhas: leitura falhou: ") + job->errorString());
        co_return std::nullopt;
    }
    DebugLog::registerSecret(job->textData());
    co_return job->textData();
}

QCoro::Task<bool> KeychainCredentialStore::write(QString key, QString secret) {
    if (backend_ != Backend::Memory) {
        const auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
        job->setTextData(secret);
        co_await run(*job);
        const QKeychain::Error error = job->error();
        if (!settle(error)) {
            if (error == QKeychain::NoError) {
                co_await memory_.remove(key);
                co_return true;
            }
            debugLog(QStringLiteral("cofre de senhas: gravação falhou: ") + job->errorString());
        }
    }
    co_await memory_.write(key, secret);
    co_return false;
}

QCoro::Task<bool> KeychainCredentialStore::remove(QString key) {
    co_await memory_.remove(key);
    if (backend_ == Backend::Memory)
        co_return true;
    const auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    co_await run(*job);
    const QKeychain::Error error = job->error();
    if (settle(error))
        co_return true;
    const bool gone = error == QKeychain::NoError || error == QKeychain::EntryNotFound;
    if (!gone)
        debugLog(QStringLiteral("cofre de senhas: remoção falhou: ") + job->errorString());
    co_return gone;
}

} // namespace zadi::platform
