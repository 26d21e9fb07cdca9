/*
 * Decides between dark and light in the constructor, then follows the portal's change signal. A
 * forced value returns before the bus is touched, so it stays fixed for the object's life. Later
 * changes pass through set(), which emits only when the answer differs.
 */
#include "desktop_appearance.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

#include <optional>

namespace zadi::app {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal answers 1 for "prefer dark", 2 for "prefer light", 0 for no preference.
std::optional<bool> portalPrefersDark(const QVariant& value) {
    // The value can arrive as a variant inside another variant, so the wrappers are peeled until a
    // plain number is left.
    QVariant inner = value;
    while (inner.canConvert<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
    if (!ok || scheme == 0)
        return std::nullopt;
    return scheme == 1;
}

// A window background darker than its text means a dark palette: lightness 40 against 220 gives
// true.
bool paletteIsDark() {
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

} // namespace

DesktopAppearance::DesktopAppearance(QObject* parent)
    : QObject(parent) {
    const QByteArray forced = qgetenv("ZADI_COLOR_SCHEME");
    if (forced == "dark" || forced == "light") {
        dark_ = forced == "dark";
        return;
    }
    dark_ = paletteIsDark();
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface portal(kPortalService, kPortalPath, kPortalSettings, bus);
    // The call below blocks the calling thread, so a silent portal may hold up start-up for half a
    // second at most.
    portal.setTimeout(500);
    const QDBusReply<QVariant> reply =
        portal.call(QStringLiteral("Read"), kAppearance, kColorScheme);
    if (reply.isValid()) {
        if (const auto dark = portalPrefersDark(reply.value()))
            dark_ = *dark;
    }
    // Subscribes even when the read gave no answer, so a later change still arrives.
    bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"),
                this, SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
}

void DesktopAppearance::onPortalSettingChanged(const QString& group, const QString& key,
                                               const QDBusVariant& value) {
    // The signal reports other settings too.
    if (group != kAppearance || key != kColorScheme)
        return;
    // "No preference" keeps the current look.
    if (const auto dark = portalPrefersDark(value.variant()))
        set(*dark);
}

void DesktopAppearance::set(bool dark) {
    if (dark == dark_)
        return;
    dark_ = dark;
    emit changed();
}

} // namespace zadi::app
