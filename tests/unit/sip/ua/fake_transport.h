#pragma once
// In-memory transport for user-agent tests: records what the user agent sends and lets the test
// play the server (accept, refuse or drop the connection, deliver messages).

#include "sip/message/message.h"
#include "sip/transport/transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zadi::sip::test {

class FakeTransport final : public Transport {
public:
    void open() override {
        ++opens;
        state_ = TransportState::Connecting;
        report(state_);
    }
    void close() override {
        ++closes;
        if (state_ == TransportState::Connecting || state_ == TransportState::Connected) {
            state_ = TransportState::Disconnected;
            report(state_, QStringLiteral("closed"));
        }
    }
    bool send(const QByteArray& message) override {
        if (state_ != TransportState::Connected)
            return false;
        sent.push_back(message.toStdString());
        return true;
    }
    TransportState state() const override { return state_; }

    void accept() {
        state_ = TransportState::Connected;
        report(state_);
    }
    void drop(const QString& reason = QStringLiteral("connection reset")) {
        state_ = TransportState::Disconnected;
        report(state_, reason);
    }
    void deliver(const std::string& bytes) { Transport::deliver(QByteArray::fromStdString(bytes)); }
    void deliver(const Message& message) { deliver(message.serialize()); }

    // The n-th message sent (negative counts from the end), parsed.
    Message sentMessage(int n = -1) const {
        const auto index = n < 0 ? static_cast<int>(sent.size()) + n : n;
        EXPECT_TRUE(index >= 0 && index < static_cast<int>(sent.size())) << "no message " << n;
        auto parsed = parseMessage(sent.at(static_cast<std::size_t>(index)));
        EXPECT_TRUE(parsed.has_value()) << sent.at(static_cast<std::size_t>(index));
        return *parsed;
    }

    std::vector<std::string> sent;
    int opens = 0;
    int closes = 0;

private:
    TransportState state_ = TransportState::None;
};

} // namespace zadi::sip::test
