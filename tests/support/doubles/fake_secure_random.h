#pragma once
// Predictable "random" bytes for tests: 0x00, 0x01, ... continuing across calls; `fail` makes
// every call throw RandomError.

#include "platform/secure_random.h"

namespace zadi::platform {

class FakeSecureRandom final : public SecureRandom {
public:
    QByteArray bytes(qsizetype count) override {
        if (fail)
            throw RandomError("random generator failure (test)");
        QByteArray out;
        for (qsizetype i = 0; i < count; ++i)
            out.append(static_cast<char>(next++));
        return out;
    }

    unsigned char next = 0;
    bool fail = false;
};

} // namespace zadi::platform
