// Reading an incoming-call push message's data.

#include "service_fixture.h"

#include "app/services/desktop/fcm_service.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using zadi::app::FcmService;
using zadi::app::IncomingCallPush;

namespace {

// Turns JSON text into the variant map that readIncomingCall() and fcmBackgroundHandler() take, so
// values arrive with the types JSON gives them. The tests compare the parsed call, an empty
// optional for other messages, or the exception raised. Text that does not parse gives an empty
// map here, not an error, so a typo in a case would look like a message without a type.
QVariantMap fromJson(const char* json) {
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

TEST(PushMessage, ReadsAnIncomingCallWithDefaultsForAbsentOrNullValues) {
    const struct {
        const char* data;
        std::optional<IncomingCallPush> push;
    } cases[] = {
        {R"({"type":"incoming_call"})", IncomingCallPush{"push", "Chamada recebida", ""}},
        {R"({"type":"incoming_call","callId":"c-9","caller":"Ana","handle":"201"})",
         IncomingCallPush{"c-9", "Ana", "201"}},
        {R"({"type":"incoming_call","callId":null,"caller":null,"handle":null})",
         IncomingCallPush{"push", "Chamada recebida", ""}},
        {R"({"type":"message","callId":5})", std::nullopt},
        {R"({"type":null,"callId":"c-9"})", std::nullopt},
        {R"({"callId":"c-9"})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FcmService::readIncomingCall(fromJson(c.data)), c.push) << c.data;
    // A null that never went through JSON.
    EXPECT_EQ(FcmService::readIncomingCall({{"type", "incoming_call"}, {"handle", QVariant()}}),
              (IncomingCallPush{"push", "Chamada recebida", ""}));
}

TEST(PushMessage, AValueThatIsNotTextFailsTheHandler) {
    // A number, a list and a boolean, one for each field: 5 is refused and not turned into "5".
    for (const char* data :
         {R"({"type":"incoming_call","callId":5})", R"({"type":"incoming_call","caller":["x"]})",
          R"({"type":"incoming_call","handle":false})"}) {
        EXPECT_THROW(FcmService::readIncomingCall(fromJson(data)), std::invalid_argument) << data;
        // The handler's task must carry the same exception out to whoever waits on it.
        EXPECT_THROW(zadi::test::wait(zadi::app::fcmBackgroundHandler(fromJson(data))),
                     std::invalid_argument)
            << data;
    }
}

} // namespace
