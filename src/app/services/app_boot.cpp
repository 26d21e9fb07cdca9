/*
 * Runs start-up once and publishes whether a saved account was found. boot() starts the coroutine
 * run(), whose callback stores the result, ends the booting state and emits changed(). QML gets
 * the same object through create(), so setInstance() has to come first.
 */
#include "app/services/app_boot.h"

#include "app/services/contacts_service.h"
#include "app/services/sip_service/sip_service.h"

#include <QPointer>
#include <QQmlEngine>

namespace zadi::app {

namespace {

AppBoot*& theInstance() {
    static AppBoot* boot = nullptr;
    return boot;
}

QCoro::Task<void> run(QPointer<AppBoot> boot, SipService& sip, ContactsService& contacts,
                      std::function<void(bool)> done) {
    sip.attachRemoteConfig();
    contacts.load();
    const auto account = co_await sip.loadSavedAccount();
    if (account)
        sip.startAll();
    // The callback captures the raw AppBoot pointer, so it may run only while that object still
    // exists.
    if (boot)
        done(account.has_value());
}

} // namespace

AppBoot::AppBoot(SipService& sip, ContactsService& contacts, bool remoteConfigAvailable,
                 QObject* parent)
    : QObject(parent)
    , sip_(sip)
    , contacts_(contacts)
    , remoteConfigAvailable_(remoteConfigAvailable) {}

AppBoot* AppBoot::instance() {
    return theInstance();
}

void AppBoot::setInstance(AppBoot* boot) {
    theInstance() = boot;
}

AppBoot* AppBoot::create(QQmlEngine*, QJSEngine*) {
    AppBoot* boot = instance();
    Q_ASSERT_X(boot, "AppBoot", "start-up sets the instance before QML runs");
    // Keeps the QML engine from deleting an object that C++ owns.
    QQmlEngine::setObjectOwnership(boot, QQmlEngine::CppOwnership);
    return boot;
}

void AppBoot::boot() {
    if (started_)
        return;
    started_ = true;
    run(this, sip_, contacts_, [this](bool hasAccount) {
        hasAccount_ = hasAccount;
        booting_ = false;
        emit changed();
    });
}

} // namespace zadi::app
