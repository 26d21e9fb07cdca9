#pragma once
// The sound server as seen through libpulse (PulseAudio or PipeWire's Pulse service), on the
// GLib main loop that Qt's event loop runs. Lists sinks and sources, reads the defaults, reads
// and sets source mute, and reports device hot-plug. Reconnects on the next request after the
// server went away. Requests throw ChannelError ("unavailable") when no server can be reached.

#include "host/completion.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

struct pa_context;
struct pa_glib_mainloop;

namespace zadi::host {

// One sink or source. `name` is the id that pulsesrc/pulsesink accept as "device".
struct Endpoint {
    QString name;
    QString description;
    bool monitor = false; // a source that records a sink's output
    bool muted = false;
    double volume = 1.0; // average over channels; 1.0 is 100 %
};

struct ServerDefaults {
    QString sink;
    QString source;
};

class PulseClient final : public QObject {
    Q_OBJECT
public:
    explicit PulseClient(QObject* parent = nullptr);
    ~PulseClient() override;

    QCoro::Task<std::vector<Endpoint>> sinks();
    QCoro::Task<std::vector<Endpoint>> sources();
    QCoro::Task<ServerDefaults> defaults();
    // The source called `name`, or nothing when there is none.
    QCoro::Task<std::optional<Endpoint>> source(QString name);
    // Sets the mute switch of the source `name`; false when the server refused (no such source).
    QCoro::Task<bool> setSourceMute(QString name, bool muted);

    // One libpulse request in flight. It ends through release(); when the connection drops,
    // every request still in flight is failed.
    class Request {
    public:
        explicit Request(PulseClient& owner)
            : owner_(owner) {}
        virtual ~Request() = default;
        virtual void fail() = 0;

    protected:
        // Forgets and destroys this request: the last thing a callback does.
        void release() { owner_.finish(this); }

    private:
        PulseClient& owner_;
    };

signals:
    // A sink or source appeared or disappeared, the server's defaults changed, or the server
    // connection was lost.
    void devicesChanged();

private:
    // The connected context; connects (again) when needed. Throws ChannelError.
    QCoro::Task<pa_context*> ready();
    void connectContext();
    void dropContext();
    void onStateChanged();
    void onEvent(unsigned facility, unsigned type);
    // Sends one request on the connected context: `start` issues the libpulse operation with
    // the request of type R as its userdata; the request's outcome (of type O) is the result.
    // `start` must outlive the returned task (a named local of the awaiting coroutine).
    template <typename O, typename R, typename Start> QCoro::Task<O> send(const Start& start);
    // Keeps `request` until it calls release(); returns it as userdata for libpulse.
    template <typename T> T* track(std::unique_ptr<T> request);
    void finish(Request* request);
    void failAll();

    pa_glib_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    bool wasReady_ = false;
    Completion<bool> connected_;
    std::map<Request*, std::unique_ptr<Request>> requests_;
};

} // namespace zadi::host
