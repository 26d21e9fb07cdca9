// Fuzzes the readers of what the phone stores (accounts, call history, contacts), as a
// preferences file written by something else could hold them: each text is read or refused with
// DecodeError, nothing else, and what is read is written and read back the same.
#include "app/models/call_log.h"
#include "app/models/contact.h"
#include "app/models/decode_error.h"
#include "app/models/sip_account.h"

#include <cstdint>
#include <cstdlib>

using namespace zadi::app;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

template <typename Record> void roundTrip(const QString& text) {
    QList<Record> records;
    try {
        records = Record::decodeList(text);
    } catch (const DecodeError&) {
        return;
    }
    require(Record::decodeList(Record::encodeList(records)) == records);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0:
        roundTrip<SipAccount>(text);
        break;
    case 1:
        roundTrip<CallLogEntry>(text);
        break;
    case 2:
        roundTrip<Contact>(text);
        break;
    default:
        try {
            const SipAccount account = SipAccount::decode(text);
            require(SipAccount::decodeList(SipAccount::encodeList({account})) ==
                    QList<SipAccount>{account});
        } catch (const DecodeError&) {
        }
    }
    return 0;
}
