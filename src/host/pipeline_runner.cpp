/*
 * Connects a pipeline's bus to coroutines on the event loop. deliver takes each forwarded message,
 * checks it against the wait in progress and then passes it to the owner's handler. waitFor
 * installs that wait, and changeState builds on it to follow a state change. The wait ends with an
 * empty text for success or with a reason, whether from a message, the timer or stop.
 */
#include "host/pipeline_runner.h"

#include "gst/bus_forward.h"
#include "host/completion.h"

namespace zadi::host {

QString errorText(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    const QString text =
        QStringLiteral("%1: %2").arg(QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))),
                                     QString::fromUtf8(error ? error->message : "erro"));
    g_clear_error(&error);
    g_free(debug);
    return text;
}

// The one wait in progress: what it accepts and where its outcome goes.
struct PipelineRunner::Waiter {
    std::function<bool(GstMessage*)> accept;
    Completion<QString> outcome;
};

PipelineRunner::PipelineRunner(GstElement* pipeline, MessageHandler onMessage)
    : pipeline_(pipeline)
    , onMessage_(std::move(onMessage))
    , mailbox_(gst::MainLoopMailbox::create()) {
    gst::forwardBus(pipeline_, mailbox_, [this](GstMessage* message) { deliver(message); });
}

void retire(std::unique_ptr<PipelineRunner> runner) {
    if (!runner) {
        return;
    }
    runner->stop();
    // deliver still writes delivering_ after the handler returns, so a runner retired from there
    // must outlive that call. Otherwise it dies with the parameter at the end of this function.
    if (runner->delivering_) {
        runner.release()->deleteLater();
    }
}

QString interrupted() {
    return QStringLiteral("interrompido");
}

void PipelineRunner::stop() {
    // Closed first, so nothing posted during the shutdown reaches the handler.
    mailbox_->close();
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    if (waiter_) {
        waiter_->outcome.complete(interrupted());
    }
}

PipelineRunner::~PipelineRunner() {
    stop();
    gst::stopForwarding(pipeline_);
    gst_object_unref(pipeline_);
}

void PipelineRunner::deliver(GstMessage* message) {
    delivering_ = true;
    if (waiter_) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            waiter_->outcome.complete(errorText(message));
        } else if (waiter_->accept(message)) {
            waiter_->outcome.complete(QString());
        }
    }
    // Runs after the wait is settled: a handler that stops the runner on an error would otherwise
    // end the wait as interrupted and lose the error text.
    onMessage_(message);
    delivering_ = false;
}

QCoro::Task<QString> PipelineRunner::waitFor(std::function<bool(GstMessage*)> accept,
                                             platform::Clock& clock, platform::Duration timeout) {
    // The coroutine keeps its own reference, as a later wait replaces waiter_.
    auto waiter = std::make_shared<Waiter>(Waiter{std::move(accept), {}});
    waiter_ = waiter;
    const platform::TimerHandle timer = clock.singleShot(timeout, [outcome = waiter->outcome] {
        outcome.complete(QStringLiteral("sem resposta do dispositivo"));
    });
    const QString result = co_await waiter->outcome;
    co_return result;
}

QCoro::Task<QString> PipelineRunner::changeState(GstState target, platform::Clock& clock,
                                                 platform::Duration timeout) {
    GstElement* pipeline = pipeline_;
    auto reached = [pipeline, target](GstMessage* message) {
        // Elements inside the pipeline post state changes too, and on the way from NULL to PLAYING
        // the pipeline itself reports READY and PAUSED first; only its own arrival at target
        // counts.
        if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STATE_CHANGED ||
            GST_MESSAGE_SRC(message) != GST_OBJECT(pipeline)) {
            return false;
        }
        GstState state = GST_STATE_VOID_PENDING;
        gst_message_parse_state_changed(message, nullptr, &state, nullptr);
        return state == target;
    };
    // Started first because the refusal below reports through waiter_, which this call sets.
    auto waiting = waitFor(reached, clock, timeout);
    if (gst_element_set_state(pipeline_, target) == GST_STATE_CHANGE_FAILURE) {
        // The element's own error, posted during the change, is queued ahead of this answer
        // and wins when there is one.
        mailbox_->post([outcome = waiter_->outcome] {
            outcome.complete(QStringLiteral("o dispositivo recusou a mudança de estado"));
        });
    }
    co_return co_await waiting;
}

} // namespace zadi::host
