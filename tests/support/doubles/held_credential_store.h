#pragma once
// A credential store for tests whose reads, writes and removals wait while `hold` is set, until
// release(): as a keyring does while its unlock prompt is open. Behind it, an in-memory store.

#include "platform/memory_credential_store.h"

#include <coroutine>
#include <utility>
#include <vector>

namespace zadi::test {

class HeldCredentialStore final : public platform::CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_await pass();
        co_return co_await memory.read(key);
    }
    QCoro::Task<bool> write(QString key, QString secret) override {
        co_await pass();
        co_return co_await memory.write(key, secret);
    }
    QCoro::Task<bool> remove(QString key) override {
        co_await pass();
        co_return co_await memory.remove(key);
    }
    // Lets every waiting operation go on, in order; later ones pass at once.
    void release() {
        hold = false;
        for (const std::coroutine_handle<> waiting : std::exchange(waiting_, {}))
            waiting.resume();
    }

    // Lets the operation that has waited longest go on; the others still wait.
    void releaseOne() {
        if (waiting_.empty())
            return;
        const std::coroutine_handle<> first = waiting_.front();
        waiting_.erase(waiting_.begin());
        first.resume();
    }

    platform::MemoryCredentialStore memory;
    bool hold = true;

private:
    struct Pass {
        HeldCredentialStore& store;
        bool await_ready() const { return !store.hold; }
        void await_suspend(std::coroutine_handle<> waiting) { store.waiting_.push_back(waiting); }
        void await_resume() const {}
    };
    Pass pass() { return Pass{*this}; }
    std::vector<std::coroutine_handle<>> waiting_;
};

} // namespace zadi::test
