// The start-up object of a kind: set once, reached from anywhere, forgotten when it goes.

#include "app/models/startup_instance.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace zadi::app {
namespace {

class Service : public QObject, public StartupInstance<Service> {};

TEST(StartupInstance, IsTheObjectSetAndIsForgottenWhenItGoes) {
    EXPECT_EQ(Service::instance(), nullptr);
    auto first = std::make_unique<Service>();
    Service::setInstance(first.get());
    EXPECT_EQ(Service::instance(), first.get());

    // Another object of the kind going away leaves the one set alone.
    std::make_unique<Service>().reset();
    EXPECT_EQ(Service::instance(), first.get());

    first.reset();
    EXPECT_EQ(Service::instance(), nullptr);
}

} // namespace
} // namespace zadi::app
