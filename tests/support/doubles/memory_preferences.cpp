/*
 * Writes to the in-memory map, checking `failWrites` first so that a refused change leaves both
 * `values` and `writeCount` as they were.
 */
#include "doubles/memory_preferences.h"

namespace zadi::platform {

void MemoryPreferences::remove(const QString& key) {
    checkWritable();
    values.erase(key);
    // Counted even when the key was absent.
    ++writeCount;
}

void MemoryPreferences::set(const QString& key, Value value) {
    checkWritable();
    values[key] = std::move(value);
    ++writeCount;
}

void MemoryPreferences::checkWritable() const {
    if (failWrites)
        throw PreferencesError("Não foi possível gravar as preferências (armazenamento de teste).");
}

} // namespace zadi::platform
