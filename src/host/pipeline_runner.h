#pragma once
// Owns one GStreamer pipeline and hands its bus messages to a handler on the event loop: every
// message posted from a streaming thread is marshalled with a queued call before anything reads
// it. Destroying the runner stops the pipeline (joining its threads) and drops undelivered
// messages.

#include "gst/main_loop_mailbox.h"
#include "platform/clock.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include <gst/gst.h>

namespace zadi::host {

// A QObject only for deleteLater; it has no signals.
class PipelineRunner final : public QObject {
public:
    using MessageHandler = std::function<void(GstMessage*)>;

    // Takes ownership of `pipeline`. `onMessage` sees every bus message on the event loop.
    PipelineRunner(GstElement* pipeline, MessageHandler onMessage);
    ~PipelineRunner() override;
    PipelineRunner(const PipelineRunner&) = delete;
    PipelineRunner& operator=(const PipelineRunner&) = delete;

    GstElement* pipeline() const { return pipeline_; }
    // Sets the pipeline to NULL; a wait in progress ends as interrupted and no message is
    // delivered any more.
    void stop();

    // Moves the pipeline to `target` and waits until it gets there. Empty on success, otherwise
    // the reason: the element's error message, a refused change, or no answer within `timeout`.
    QCoro::Task<QString> changeState(GstState target, platform::Clock& clock,
                                     platform::Duration timeout);

    // Waits for the first message that `accept` takes (returns true for), an error, or the
    // timeout. Empty on success, otherwise the reason.
    QCoro::Task<QString> waitFor(std::function<bool(GstMessage*)> accept, platform::Clock& clock,
                                 platform::Duration timeout);

private:
    void deliver(GstMessage* message);

    GstElement* pipeline_;
    MessageHandler onMessage_;
    std::shared_ptr<gst::MainLoopMailbox> mailbox_;
    bool delivering_ = false;
    friend void retire(std::unique_ptr<PipelineRunner> runner);
    struct Waiter;
    std::shared_ptr<Waiter> waiter_;
};

// Stops `runner` and deletes it: at once, or from the event loop when it is retired from inside
// its own message handler. Its pending wait ends as interrupted.
void retire(std::unique_ptr<PipelineRunner> runner);

// The reason given to a start that a later start or stop overtook.
QString interrupted();

// The text of an error message, with the element that raised it.
QString errorText(GstMessage* message);

} // namespace zadi::host
