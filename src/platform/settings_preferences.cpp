#include "settings_preferences.h"

#include "json_reader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSettings>

#include <nlohmann/json.hpp>

namespace zadi::platform {

// On disk every value is text, so kinds are written in forms that read back unambiguously:
// booleans as "true"/"false", reals in their shortest exact decimal form, and lists as a byte
// array holding a JSON array (the INI list syntax cannot tell an empty or one-item list from a
// text).

namespace {

// Whether the file on disk is whole. Qt 6.4 can report a successful sync while a full disk cut
// the file short. After a sync the file is Qt's own output: section lines and one "key=value"
// line per key, each ending in a newline, so a cut shows as a missing newline or missing lines.
// The check reads the file only: it must work on the very disk that is full.
bool fileIsWhole(const QSettings& settings) {
    QFile file(settings.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    if (!text.isEmpty() && !text.endsWith('\n'))
        return false;
    qsizetype entries = 0;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith('[') && trimmed.contains('='))
            ++entries;
    }
    return entries == settings.allKeys().size();
}

} // namespace

SettingsPreferences::SettingsPreferences()
    : SettingsPreferences(defaultFilePath()) {}

SettingsPreferences::SettingsPreferences(QString filePath)
    : filePath_(std::move(filePath)) {}

QString SettingsPreferences::defaultFilePath() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvix"),
                     QStringLiteral("Zadi"))
        .fileName();
}

QVariant SettingsPreferences::value(const QString& key) const {
    const QSettings settings(filePath_, QSettings::IniFormat);
    return settings.value(key);
}

bool SettingsPreferences::contains(const QString& key) const {
    const QSettings settings(filePath_, QSettings::IniFormat);
    return settings.contains(key);
}

std::optional<QString> SettingsPreferences::getString(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<bool> SettingsPreferences::getBool(const QString& key) const {
    const std::optional<QString> text = getString(key);
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<double> SettingsPreferences::getDouble(const QString& key) const {
    const std::optional<QString> text = getString(key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double number = text->toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

std::optional<QStringList> SettingsPreferences::getStringList(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList(); // a list of two or more items written by hand
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray text = v.toByteArray();
    const std::optional<nlohmann::ordered_json> document =
        readJson(std::string_view(text.constData(), std::size_t(text.size())), json_limits::stored);
    if (!document || !document->is_array())
        return std::nullopt;
    QStringList list;
    for (const nlohmann::ordered_json& item : *document) {
        if (!item.is_string())
            return std::nullopt;
        list.append(QString::fromStdString(item.get_ref<const std::string&>()));
    }
    return list;
}

void SettingsPreferences::setString(const QString& key, const QString& value) {
    store(key, value);
}

void SettingsPreferences::setBool(const QString& key, bool value) {
    store(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void SettingsPreferences::setDouble(const QString& key, double value) {
    store(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void SettingsPreferences::setStringList(const QString& key, const QStringList& value) {
    store(key, QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact));
}

void SettingsPreferences::remove(const QString& key) {
    store(key, QVariant());
}

void SettingsPreferences::store(const QString& key, const QVariant& value) {
    QSettings settings(filePath_, QSettings::IniFormat);
    const bool existed = settings.contains(key);
    const QVariant previous = settings.value(key);
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
    settings.sync();
    if (settings.status() == QSettings::NoError && fileIsWhole(settings))
        return;
    // Put the previous value back so that reads keep answering what the file holds.
    if (existed)
        settings.setValue(key, previous);
    else
        settings.remove(key);
    throw PreferencesError(QStringLiteral("Não foi possível gravar as preferências em %1.")
                               .arg(filePath_)
                               .toStdString());
}

} // namespace zadi::platform
