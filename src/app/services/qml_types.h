/*
 * Registers the C++ services and list models with QML through small wrapper structs, so the
 * registration stays out of the classes themselves. Most singleton wrappers have a `create` that
 * QML calls on first use and that passes on the object already set as the service's instance. The
 * other wrappers only name a type, which the screens then instantiate or, for calls and the common
 * list base, merely use.
 */
#pragma once
// The services as the screens see them (QML module Zadi.Services). The long-lived services are
// singletons: the objects the program made at start-up, never made by QML. The screens make the
// rest for themselves.

#include "app/models/keyed_list_model.h"
#include "app/services/audio/audio_devices.h"
#include "app/services/central/remote_config.h"
#include "app/services/contacts/contact_list.h"
#include "app/services/contacts/contacts_service.h"
#include "app/services/desktop/app_lifetime.h"
#include "app/services/desktop/app_links.h"
#include "app/services/setup/account_editor.h"
#include "app/services/setup/account_setup.h"
#include "app/services/setup/app_boot.h"
#include "app/services/telephony/account_list.h"
#include "app/services/telephony/blf_lamps.h"
#include "app/services/telephony/call_history_list.h"
#include "app/services/telephony/sip_service.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace zadi::app::qml {

// The object start-up set for `Service`, owned by C++.
template <typename Service> Service* startupInstance() {
    // `Service` needs a static `instance()` and a Qt meta-object, whose class name goes into the
    // assertion message. The assertion is checked in debug builds only, so the order of start-up
    // has to hold by itself.
    Service* service = Service::instance();
    Q_ASSERT_X(service, Service::staticMetaObject.className(),
               "start-up sets the instance before QML runs");
    // Without this the QML engine would take ownership of the singleton that `create` returned and
    // delete it, although the C++ side still holds it.
    QQmlEngine::setObjectOwnership(service, QQmlEngine::CppOwnership);
    return service;
}

// `SipService` is the foreign type being registered; this struct is never an object of its own.
// The engine looks for `create` here, and its two parameters go unused because the instance exists
// beforehand. The wrappers below follow the same pattern.
struct SipServiceSingleton {
    Q_GADGET
    QML_FOREIGN(zadi::app::SipService)
    QML_NAMED_ELEMENT(SipService)
    QML_SINGLETON
public:
    static SipService* create(QQmlEngine*, QJSEngine*) { return startupInstance<SipService>(); }
};

struct AudioDevicesSingleton {
    Q_GADGET
    QML_FOREIGN(zadi::app::AudioDevices)
    QML_NAMED_ELEMENT(AudioDevices)
    QML_SINGLETON
public:
    static AudioDevices* create(QQmlEngine*, QJSEngine*) { return startupInstance<AudioDevices>(); }
};

struct RemoteConfigSingleton {
    Q_GADGET
    QML_FOREIGN(zadi::app::RemoteConfig)
    QML_NAMED_ELEMENT(RemoteConfig)
    QML_SINGLETON
public:
    static RemoteConfig* create(QQmlEngine*, QJSEngine*) { return startupInstance<RemoteConfig>(); }
};

struct ContactsServiceSingleton {
    Q_GADGET
    QML_FOREIGN(zadi::app::ContactsService)
    QML_NAMED_ELEMENT(ContactsService)
    QML_SINGLETON
public:
    static ContactsService* create(QQmlEngine*, QJSEngine*) {
        return startupInstance<ContactsService>();
    }
};

struct AppBootSingleton {
    Q_GADGET
    QML_FOREIGN(zadi::app::AppBoot)
    QML_NAMED_ELEMENT(AppBoot)
    QML_SINGLETON
public:
    static AppBoot* create(QQmlEngine*, QJSEngine*) { return startupInstance<AppBoot>(); }
};

struct AppLifetimeSingleton {
    Q_GADGET
    QML_FOREIGN(zadi::app::AppLifetime)
    QML_NAMED_ELEMENT(AppLifetime)
    QML_SINGLETON
public:
    static AppLifetime* create(QQmlEngine*, QJSEngine*) { return startupInstance<AppLifetime>(); }
};

// Has no `create` of its own, so unlike the wrappers above it does not go through
// `startupInstance`.
struct AppLinksSingleton {
    Q_GADGET
    QML_FOREIGN(zadi::app::AppLinks)
    QML_NAMED_ELEMENT(AppLinks)
    QML_SINGLETON
};

// Not a singleton: each use of the element in QML makes a separate object, which belongs to the
// screen that declared it.
struct AccountSetupType {
    Q_GADGET
    QML_FOREIGN(zadi::app::AccountSetup)
    QML_NAMED_ELEMENT(AccountSetup)
};

struct AccountEditorType {
    Q_GADGET
    QML_FOREIGN(zadi::app::AccountEditor)
    QML_NAMED_ELEMENT(AccountEditor)
};

// QML can name the type, for instance for a property, but writing it as an element fails with the
// message given here.
struct CallType {
    Q_GADGET
    QML_FOREIGN(zadi::app::Call)
    QML_NAMED_ELEMENT(Call)
    QML_UNCREATABLE("the telephony service makes the calls")
};

struct BlfLampsType {
    Q_GADGET
    QML_FOREIGN(zadi::app::BlfLamps)
    QML_NAMED_ELEMENT(BlfLamps)
};

struct AccountListType {
    Q_GADGET
    QML_FOREIGN(zadi::app::AccountList)
    QML_NAMED_ELEMENT(AccountList)
};

struct CallHistoryListType {
    Q_GADGET
    QML_FOREIGN(zadi::app::CallHistoryList)
    QML_NAMED_ELEMENT(CallHistoryList)
};

// The lists' common base (count, entryAt), known to QML through the lists.
struct KeyedListModelBase {
    // Anonymous registration gives the base no element name, yet lets QML use its members on the
    // derived lists.
    Q_GADGET
    QML_FOREIGN(zadi::app::KeyedListModel)
    QML_ANONYMOUS
};

struct ContactListType {
    Q_GADGET
    QML_FOREIGN(zadi::app::ContactList)
    QML_NAMED_ELEMENT(ContactList)
};

} // namespace zadi::app::qml
