/*
 * Turns libpulse's callback interface into coroutines. A public query goes through send(), which
 * awaits a ready connection, registers a request object in requests_, starts the operation with
 * that object as user data and awaits its Completion. The static callbacks fill in the request and
 * end it with an Outcome, which the query turns into a value or a ChannelError. When the
 * connection is lost, failAll ends what is still pending, and the next query connects again.
 * Callbacks and coroutines share the event loop's thread, so the state has no locks.
 */
#include "host/pulse_client.h"

#include "host/method_channel.h"

#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/glib-mainloop.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/volume.h>

namespace zadi::host {

namespace {

// Averages the channels and scales so that PA_VOLUME_NORM (65536) is 1.0: channels at 65536 and
// 32768 average 49152, which gives 0.75. An amplified device reads above 1.0.
double averageVolume(const pa_cvolume& volume) {
    return static_cast<double>(pa_cvolume_avg(&volume)) / static_cast<double>(PA_VOLUME_NORM);
}

Endpoint endpointOf(const pa_sink_info& info) {
    return {QString::fromUtf8(info.name), QString::fromUtf8(info.description), false,
            info.mute != 0, averageVolume(info.volume)};
}

// A source that records what a sink plays carries that sink's index; a real input has
// PA_INVALID_INDEX there.
Endpoint endpointOf(const pa_source_info& info) {
    return {QString::fromUtf8(info.name), QString::fromUtf8(info.description),
            info.monitor_of_sink != PA_INVALID_INDEX, info.mute != 0, averageVolume(info.volume)};
}

// What a request reports back: success, or the libpulse error code.
template <typename T> struct Outcome {
    bool ok = false;
    // A default Outcome is already a failure, the one that fail() delivers when the connection
    // goes away before the reply.
    int error = PA_ERR_CONNECTIONTERMINATED;
    T value{};
};

// A request whose reply comes in one or more callbacks and ends with one Outcome.
template <typename T> class PendingRequest : public PulseClient::Request {
public:
    PendingRequest(PulseClient& owner, pa_context* context)
        : Request(owner)
        , context_(context) {}
    // Does not call release(): failAll has already taken the request out of requests_ and destroys
    // it after this.
    void fail() override { done.complete(Outcome<T>{}); }

    // Copies of a Completion share one state, so the copy that send() awaits outlives this
    // request.
    Completion<Outcome<T>> done;

protected:
    void succeed() { end(true, PA_OK); }
    // The error code belongs to the context, not to the request, so it is read inside the
    // callback, before another operation can change it.
    void failWithServerError() { end(false, pa_context_errno(context_)); }
    T value_{};

private:
    // release() comes last because the request must not be touched once it has been let go.
    void end(bool ok, int error) {
        done.complete(Outcome<T>{ok, error, std::move(value_)});
        release();
    }
    pa_context* context_;
};

class EndpointListRequest final : public PendingRequest<std::vector<Endpoint>> {
public:
    using PendingRequest::PendingRequest;

    // Called once per item with eol 0, then once more without an item: positive at the end of the
    // list, negative on an error. Two sinks therefore mean three calls, and an empty list still
    // succeeds through the last one.
    template <typename Info>
    static void onItem(pa_context*, const Info* info, int eol, void* self) {
        auto* request = static_cast<EndpointListRequest*>(self);
        if (eol < 0) {
            request->failWithServerError();
        } else if (eol > 0) {
            request->succeed();
        } else if (info) {
            request->value_.push_back(endpointOf(*info));
        }
    }
};

class ServerInfoRequest final : public PendingRequest<ServerDefaults> {
public:
    using PendingRequest::PendingRequest;

    // The info and its strings are only valid during the callback, so the names are copied into
    // QStrings here.
    static void onInfo(pa_context*, const pa_server_info* info, void* self) {
        auto* request = static_cast<ServerInfoRequest*>(self);
        if (!info) {
            request->failWithServerError();
            return;
        }
        request->value_.sink = QString::fromUtf8(info->default_sink_name);
        request->value_.source = QString::fromUtf8(info->default_source_name);
        request->succeed();
    }
};

class SuccessRequest final : public PendingRequest<bool> {
public:
    using PendingRequest::PendingRequest;

    // Leaves value_ at false even on success; the answer is in the Outcome's ok, not in its value.
    static void onDone(pa_context*, int success, void* self) {
        auto* request = static_cast<SuccessRequest*>(self);
        if (success) {
            request->succeed();
        } else {
            request->failWithServerError();
        }
    }
};

ChannelError serverError(int error) {
    return ChannelError(
        channel_error::unavailable,
        QStringLiteral("servidor de áudio: %1").arg(QString::fromUtf8(pa_strerror(error))));
}

template <typename T> T valueOrThrow(Outcome<T> outcome) {
    if (!outcome.ok) {
        throw serverError(outcome.error);
    }
    return std::move(outcome.value);
}

// Starts a libpulse operation; a null operation means the request was refused at once.
bool started(pa_operation* operation) {
    if (!operation) {
        return false;
    }
    // Gives up only our reference; the operation keeps running and its callback still comes.
    pa_operation_unref(operation);
    return true;
}

} // namespace

PulseClient::PulseClient(QObject* parent)
    : QObject(parent)
    , mainloop_(pa_glib_mainloop_new(nullptr)) {
    connectContext();
}

// The context works through the main loop's API, so it has to be gone before the loop is freed.
PulseClient::~PulseClient() {
    dropContext();
    requests_.clear();
    pa_glib_mainloop_free(mainloop_);
}

void PulseClient::connectContext() {
    const QByteArray appName = QCoreApplication::applicationName().toUtf8();
    context_ = pa_context_new(pa_glib_mainloop_get_api(mainloop_), appName.constData());
    // A Completion delivers only once, so each connection attempt needs a new one.
    connected_ = Completion<bool>();
    pa_context_set_state_callback(
        context_,
        [](pa_context*, void* self) { static_cast<PulseClient*>(self)->onStateChanged(); }, this);
    pa_context_set_subscribe_callback(
        context_,
        [](pa_context*, pa_subscription_event_type_t event, uint32_t, void* self) {
            static_cast<PulseClient*>(self)->onEvent(event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK,
                                                     event & PA_SUBSCRIPTION_EVENT_TYPE_MASK);
        },
        this);
    // NOAUTOSPAWN keeps libpulse from starting a server when none is running. An immediate refusal
    // is reported here; if the state callback has already completed the attempt, this second
    // result is ignored.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        connected_.complete(false);
    }
}

void PulseClient::dropContext() {
    if (!context_) {
        return;
    }
    // The callbacks go first, because disconnecting changes the state and would otherwise call
    // back into onStateChanged in the middle of the teardown. Requests are failed only after the
    // disconnect, when libpulse no longer uses their pointers.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
    failAll();
}

void PulseClient::onStateChanged() {
    switch (pa_context_get_state(context_)) {
    case PA_CONTEXT_READY:
        wasReady_ = true;
        // Events arrive only after subscribing, and a subscription ends with its context, so this
        // is repeated for each new connection.
        started(pa_context_subscribe(context_,
                                     static_cast<pa_subscription_mask_t>(
                                         PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                         PA_SUBSCRIPTION_MASK_SERVER),
                                     nullptr, nullptr));
        connected_.complete(true);
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        connected_.complete(false);
        failAll();
        // Announces the loss once, and only for a connection that had been ready. If failed
        // attempts signalled too, a listener that asks for the devices on each signal would
        // connect, fail and be signalled again without end.
        if (std::exchange(wasReady_, false)) {
            QMetaObject::invokeMethod(this, &PulseClient::devicesChanged, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
}

void PulseClient::onEvent(unsigned facility, unsigned type) {
    // Volume and mute changes arrive as CHANGE events on a sink or source and are left out; a new
    // default arrives as an event on the server.
    const bool plugged =
        (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE) &&
        (type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE);
    const bool defaultsChanged = facility == PA_SUBSCRIPTION_EVENT_SERVER;
    if (plugged || defaultsChanged) {
        // Queued, so listeners run from the event loop and not inside the libpulse callback.
        QMetaObject::invokeMethod(this, &PulseClient::devicesChanged, Qt::QueuedConnection);
    }
}

// libpulse holds only the raw pointer, so the map entry is what keeps the request alive until its
// reply.
template <typename T> T* PulseClient::track(std::unique_ptr<T> request) {
    T* raw = request.get();
    requests_.emplace(raw, std::move(request));
    return raw;
}

void PulseClient::finish(Request* request) {
    requests_.erase(request);
}

void PulseClient::failAll() {
    // The map is emptied before any request is failed, so the loop does not walk a container that
    // others may change; the requests die with the local map.
    auto failing = std::move(requests_);
    requests_.clear();
    for (auto& [raw, request] : failing) {
        request->fail();
    }
}

QCoro::Task<pa_context*> PulseClient::ready() {
    // libpulse runs on the GLib main context: without Qt's GLib dispatcher (QT_NO_GLIB) its
    // replies would never arrive.
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) {
        throw ChannelError(channel_error::unavailable,
                           QStringLiteral("o laço de eventos não atende o servidor de áudio"));
    }
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        co_return context_;
    }
    // A context that is still connecting counts as good and is kept; only a failed or terminated
    // one is replaced.
    if (!context_ || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
        dropContext();
        connectContext();
    }
    // The copy stays tied to this attempt even if connected_ is replaced during the wait.
    const Completion<bool> connected = connected_;
    const bool ok = co_await connected;
    // The coroutine resumes from the event loop some time after the result was delivered, so the
    // connection may be gone again by now.
    if (!ok || !context_ || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        throw ChannelError(channel_error::unavailable,
                           QStringLiteral("servidor de áudio indisponível"));
    }
    co_return context_;
}

// `start` and what it captures by reference are used only after the wait for the connection. They
// stay valid because the calling coroutine keeps them in its frame while it awaits this one.
template <typename O, typename R, typename Start>
QCoro::Task<O> PulseClient::send(const Start& start) {
    pa_context* context = co_await ready();
    auto* request = track(std::make_unique<R>(*this, context));
    // Taken now because the request may already be destroyed when the result is read.
    const auto done = request->done;
    if (!started(start(context, request))) {
        // A refused operation never calls back, so the request has to be removed by hand.
        finish(request);
        throw serverError(pa_context_errno(context));
    }
    co_return co_await done;
}

QCoro::Task<std::vector<Endpoint>> PulseClient::sinks() {
    const auto start = [](pa_context* context, EndpointListRequest* request) {
        return pa_context_get_sink_info_list(context, &EndpointListRequest::onItem<pa_sink_info>,
                                             request);
    };
    auto outcome = co_await send<Outcome<std::vector<Endpoint>>, EndpointListRequest>(start);
    co_return valueOrThrow(std::move(outcome));
}

QCoro::Task<std::vector<Endpoint>> PulseClient::sources() {
    const auto start = [](pa_context* context, EndpointListRequest* request) {
        return pa_context_get_source_info_list(
            context, &EndpointListRequest::onItem<pa_source_info>, request);
    };
    auto outcome = co_await send<Outcome<std::vector<Endpoint>>, EndpointListRequest>(start);
    co_return valueOrThrow(std::move(outcome));
}

QCoro::Task<ServerDefaults> PulseClient::defaults() {
    const auto start = [](pa_context* context, ServerInfoRequest* request) {
        return pa_context_get_server_info(context, &ServerInfoRequest::onInfo, request);
    };
    auto outcome = co_await send<Outcome<ServerDefaults>, ServerInfoRequest>(start);
    co_return valueOrThrow(std::move(outcome));
}

QCoro::Task<std::optional<Endpoint>> PulseClient::source(QString name) {
    const QByteArray utf8 = name.toUtf8();
    const auto start = [&utf8](pa_context* context, EndpointListRequest* request) {
        return pa_context_get_source_info_by_name(
            context, utf8.constData(), &EndpointListRequest::onItem<pa_source_info>, request);
    };
    auto outcome = co_await send<Outcome<std::vector<Endpoint>>, EndpointListRequest>(start);
    // An unknown name is an answer, not a failure: it gives an absent value, while other errors
    // throw.
    if (!outcome.ok && outcome.error == PA_ERR_NOENTITY) {
        co_return std::nullopt;
    }
    const auto found = valueOrThrow(std::move(outcome));
    if (found.empty()) {
        co_return std::nullopt;
    }
    co_return found.front();
}

QCoro::Task<bool> PulseClient::setSourceMute(QString name, bool muted) {
    const QByteArray utf8 = name.toUtf8();
    const auto start = [&utf8, muted](pa_context* context, SuccessRequest* request) {
        return pa_context_set_source_mute_by_name(context, utf8.constData(), muted ? 1 : 0,
                                                  &SuccessRequest::onDone, request);
    };
    auto outcome = co_await send<Outcome<bool>, SuccessRequest>(start);
    if (!outcome.ok && outcome.error == PA_ERR_NOENTITY) {
        co_return false;
    }
    // Called only to throw on the remaining errors; the value it returns says nothing.
    valueOrThrow(outcome);
    co_return true;
}

} // namespace zadi::host
