/*
 * Hands out the brand's page addresses and runs one process-wide opener for the default-apps
 * settings.
 */
#include "app_links.h"

#include "app/config/brand.h"

namespace zadi::app {

namespace {

AppLinks::Opener& defaultAppsOpener() {
    static AppLinks::Opener opener;
    return opener;
}

// The opener is taken by value: the coroutine keeps its own copy, even if setDefaultAppsOpener()
// replaces the stored one meanwhile.
QCoro::Task<QVariant> openWith(AppLinks::Opener opener) {
    co_return opener ? QVariant(co_await opener()) : QVariant(false);
}

} // namespace

AppLinks::AppLinks(QObject* parent)
    : QObject(parent) {}

void AppLinks::setDefaultAppsOpener(Opener opener) {
    defaultAppsOpener() = std::move(opener);
}

QString AppLinks::termsUrl() const {
    return Brand::termsUrl();
}

QString AppLinks::privacyUrl() const {
    return Brand::privacyUrl();
}

QCoro::QmlTask AppLinks::openDefaultApps() {
    return QCoro::QmlTask(openWith(defaultAppsOpener()));
}

} // namespace zadi::app
