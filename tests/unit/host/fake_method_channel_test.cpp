/*
 * Scripts a fake channel with a fixed reply, an error and a coroutine handler, then checks what
 * callers get back and what the fake has recorded. Methods without a script fail like unknown
 * ones, and forgetting a script brings a method back to that state. Calls are recorded in order
 * whether they answer or fail, so the counts at the end depend on each call made before them.
 */
#include "doubles/fake_method_channel.h"

#include "eventloop/wait.h"

#include <gtest/gtest.h>

using zadi::host::ChannelError;
using zadi::host::FakeMethodChannel;

namespace {

// The error a call fails with, or nothing when it answers.
std::optional<ChannelError> errorOf(FakeMethodChannel& channel, const QString& method) {
    try {
        zadi::test::wait(channel.invoke(method));
    } catch (const ChannelError& error) {
        // Returns a copy, so the error outlives the exception that is being handled.
        return error;
    }
    return std::nullopt;
}

} // namespace

TEST(FakeMethodChannel, AnswersItsScriptAndRecordsEveryCall) {
    FakeMethodChannel channel;
    channel.reply(QStringLiteral("defaults"),
                  QVariantMap{{QStringLiteral("input"), QStringLiteral("mic")}});
    // An invalid QVariant is still an answer: the call succeeds with an empty value, unlike a
    // method that has no script.
    channel.reply(QStringLiteral("micLevel"), QVariant());
    channel.fail(QStringLiteral("devices"), QStringLiteral("failed"),
                 QStringLiteral("sem servidor"));
    // The argument is taken by value so that it lives in the coroutine's own frame. The result is
    // a comparison, true here because the map passed below has "ringer" as deviceId.
    channel.handle(QStringLiteral("ringStart"), [](QVariant argument) -> QCoro::Task<QVariant> {
        co_return argument.toMap().value(QStringLiteral("deviceId")) == QStringLiteral("ringer");
    });

    EXPECT_EQ(zadi::test::wait(channel.invoke(QStringLiteral("defaults")))
                  .toMap()
                  .value(QStringLiteral("input")),
              QStringLiteral("mic"));
    EXPECT_FALSE(zadi::test::wait(channel.invoke(QStringLiteral("micLevel"))).isValid());
    const QVariantMap ring{{QStringLiteral("deviceId"), QStringLiteral("ringer")}};
    EXPECT_TRUE(zadi::test::wait(channel.invoke(QStringLiteral("ringStart"), ring)).toBool());

    const auto failure = errorOf(channel, QStringLiteral("devices"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), QStringLiteral("failed"));
    EXPECT_EQ(failure->message(), QStringLiteral("sem servidor"));

    const auto unknown = errorOf(channel, QStringLiteral("micInfo"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->code(), QStringLiteral("not_implemented"));

    channel.forget(QStringLiteral("defaults"));
    EXPECT_TRUE(errorOf(channel, QStringLiteral("defaults")));

    // Six calls: defaults, micLevel, ringStart, devices, micInfo and defaults again. The size is
    // asserted first because index 2 is read next; forget() removed the script of defaults but not
    // its first recorded call.
    ASSERT_EQ(channel.calls().size(), 6u);
    EXPECT_EQ(channel.calls()[2].method, QStringLiteral("ringStart"));
    EXPECT_EQ(channel.calls()[2].arguments, QVariant(ring));
    EXPECT_EQ(channel.callsOf(QStringLiteral("defaults")).size(), 2u);
}
