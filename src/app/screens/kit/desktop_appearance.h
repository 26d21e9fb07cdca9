#pragma once
// Whether the desktop prefers a dark look: the ZADI_COLOR_SCHEME variable ("light"/"dark") when
// set, else the desktop portal's colour-scheme setting, else the lightness of the system palette.

#include <QDBusVariant>
#include <QObject>

namespace zadi::app {

class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    explicit DesktopAppearance(QObject* parent = nullptr);
    bool prefersDark() const { return dark_; }

signals:
    void changed();

private slots:
    void onPortalSettingChanged(const QString& group, const QString& key,
                                const QDBusVariant& value);

private:
    void set(bool dark);
    bool dark_ = false;
};

} // namespace zadi::app
