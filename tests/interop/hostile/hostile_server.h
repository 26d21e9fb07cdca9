#pragma once
// A WebSocket server on loopback that plays a hostile PBX: it completes the upgrade (with the
// "sip" subprotocol), hands the test every SIP message the phone sends, and sends whatever the
// test asks for, including frames no server may send and frames far too large.

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <vector>

namespace zadi::hostile {

class HostileServer {
public:
    HostileServer();

    QString wsUrl() const;
    // Upgrades completed so far (one per connection of the phone).
    int upgrades() const { return upgrades_; }
    bool connected() const;

    // One unmasked text frame, as a server sends it.
    void sendText(const QByteArray& text);
    // Bytes as they are, for frames no server may send.
    void sendRaw(const QByteArray& bytes);
    // A text frame announcing `announced` bytes of which `sent` follow (in pieces, as the phone
    // reads them), never holding more than a piece in memory here.
    void streamFrame(quint64 announced, quint64 sent);
    quint64 streamed() const { return streamed_; }
    // Drops the phone's connection without a Close frame.
    void drop();

    // SIP messages from the phone, oldest first; every frame of it was masked, as a client's must.
    std::deque<QByteArray> messages;
    // Codes of the Close frames the phone sent.
    std::vector<int> closeCodes;
    bool unmaskedFromClient = false;

private:
    void onConnection();
    void onRead();
    void readFrames();
    void pump();
    void frame(int opcode, const QByteArray& payload);

    QTcpServer server_;
    QTcpSocket* socket_ = nullptr;
    QByteArray in_;
    bool upgraded_ = false;
    int upgrades_ = 0;
    quint64 toStream_ = 0;
    quint64 streamed_ = 0;
};

} // namespace zadi::hostile
