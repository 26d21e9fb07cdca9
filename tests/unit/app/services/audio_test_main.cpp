// Test entry for the audio services: channel replies, D-Bus messages, GStreamer and libpulse
// callbacks all arrive through a running Qt application's event loop. QML finds the services
// module as the program's screens do. The notification tests own the notification server's
// name, so each test process gets a session bus of its own.

#include "private_session_bus.h"

#include <QCoreApplication>
#include <QCoro/QCoroQml>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Zadi_ServicesPlugin)

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // As start-up does: the tasks that QML operations answer.
    QCoro::Qml::registerTypes();
    ::testing::InitGoogleTest(&argc, argv);
    zadi::test::PrivateSessionBus bus;
    return RUN_ALL_TESTS();
}
