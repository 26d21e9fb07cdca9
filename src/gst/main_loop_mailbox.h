#pragma once
// Carries work from GStreamer's threads to the thread that owns a pipeline. Work posted after
// close() is dropped, so nothing runs against an owner that is gone.

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

namespace zadi::gst {

class MainLoopMailbox final : public QObject {
public:
    // Created on the owner's thread; released with deleteLater from any thread.
    static std::shared_ptr<MainLoopMailbox> create() {
        return {new MainLoopMailbox, [](MainLoopMailbox* m) { m->deleteLater(); }};
    }

    // Thread-safe: `work` runs later on the owner's thread unless the mailbox is closed by then.
    void post(std::function<void()> work) {
        QMetaObject::invokeMethod(
            this,
            [this, work = std::move(work)] {
                if (open_)
                    work();
            },
            Qt::QueuedConnection);
    }

    // Owner's thread only.
    void close() { open_ = false; }
    bool isOpen() const { return open_; }

private:
    MainLoopMailbox() = default;
    std::atomic<bool> open_{true};
};

} // namespace zadi::gst
