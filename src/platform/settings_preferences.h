#pragma once
// Preferences kept in the per-user INI file. Each write is synced to disk before the call returns;
// a write the disk refused throws PreferencesError and leaves the stored value as it was.

#include "preferences.h"

#include <QVariant>

namespace zadi::platform {

class SettingsPreferences final : public Preferences {
public:
    // The per-user file: <config folder>/Quorvix/Zadi.ini.
    SettingsPreferences();
    explicit SettingsPreferences(QString filePath);

    static QString defaultFilePath();
    const QString& filePath() const { return filePath_; }

    bool contains(const QString& key) const override;
    std::optional<QString> getString(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    std::optional<double> getDouble(const QString& key) const override;
    std::optional<QStringList> getStringList(const QString& key) const override;

    void setString(const QString& key, const QString& value) override;
    void setBool(const QString& key, bool value) override;
    void setDouble(const QString& key, double value) override;
    void setStringList(const QString& key, const QStringList& value) override;
    void remove(const QString& key) override;

private:
    QVariant value(const QString& key) const;
    // Stores `value` under `key` (an invalid value removes the key) and syncs.
    void store(const QString& key, const QVariant& value);

    QString filePath_;
};

} // namespace zadi::platform
