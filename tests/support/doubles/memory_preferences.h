/*
 * Implements Preferences over a map from key to variant: the typed setters go through set() and
 * the typed getters through get(), which never converts between kinds. The map is public, so a
 * test can fill or inspect it directly, without the failure check or the write count.
 */
#pragma once
// Preferences kept in memory, for tests. Values keep their kind exactly; `failWrites` makes every
// write and removal throw PreferencesError as a full or read-only disk would.

#include "platform/preferences.h"

#include <map>
#include <variant>

namespace zadi::platform {

class MemoryPreferences final : public Preferences {
public:
    using Value = std::variant<QString, bool, double, QStringList>;

    bool contains(const QString& key) const override { return values.count(key) != 0; }
    std::optional<QString> getString(const QString& key) const override {
        return get<QString>(key);
    }
    std::optional<bool> getBool(const QString& key) const override { return get<bool>(key); }
    std::optional<double> getDouble(const QString& key) const override { return get<double>(key); }
    std::optional<QStringList> getStringList(const QString& key) const override {
        return get<QStringList>(key);
    }

    void setString(const QString& key, const QString& value) override { set(key, value); }
    void setBool(const QString& key, bool value) override { set(key, value); }
    void setDouble(const QString& key, double value) override { set(key, value); }
    void setStringList(const QString& key, const QStringList& value) override { set(key, value); }
    void remove(const QString& key) override;

    std::map<QString, Value> values;
    bool failWrites = false;
    int writeCount = 0; // successful writes and removals

private:
    template <typename T> std::optional<T> get(const QString& key) const {
        const auto it = values.find(key);
        // A value of another kind reads as absent: after setDouble("x", 1.0), getBool("x") is
        // empty although contains("x") is true.
        if (it == values.end() || !std::holds_alternative<T>(it->second))
            return std::nullopt;
        return std::get<T>(it->second);
    }
    // Replaces the old value together with its kind, so a key holds one kind at a time.
    void set(const QString& key, Value value);
    void checkWritable() const;
};

} // namespace zadi::platform
