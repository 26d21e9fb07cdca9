#pragma once
// A connection to one SIP server that carries whole SIP messages, one message per frame
// (SIP over WebSocket). The user agent talks to this interface; tests plug in a fake.

#include <QByteArray>
#include <QString>

#include <functional>

namespace zadi::sip {

enum class TransportState { None, Connecting, Connected, Disconnected };

QString toString(TransportState state);

class Transport {
public:
    struct Events {
        // Every change of state; `reason` says why a connection ended or failed ("" otherwise).
        std::function<void(TransportState, const QString& reason)> stateChanged;
        // One complete SIP message as received.
        std::function<void(const QByteArray&)> messageReceived;
    };

    virtual ~Transport() = default;

    // Starts connecting: reports Connecting, then Connected or Disconnected.
    virtual void open() = 0;
    // Ends the connection (or the attempt); reports Disconnected unless already closed.
    virtual void close() = 0;
    // Sends one message; false when not connected.
    virtual bool send(const QByteArray& message) = 0;
    virtual TransportState state() const = 0;
    // The SHA-256 fingerprint ("AB:CD:...") of the server certificate the last connection attempt
    // refused; "" when that attempt was not refused for its certificate.
    virtual QString refusedCertificateSha256() const { return {}; }

    void setEvents(Events events) { events_ = std::move(events); }

protected:
    void report(TransportState state, const QString& reason = {}) {
        if (events_.stateChanged)
            events_.stateChanged(state, reason);
    }
    void deliver(const QByteArray& message) {
        if (events_.messageReceived)
            events_.messageReceived(message);
    }

private:
    Events events_;
};

} // namespace zadi::sip
