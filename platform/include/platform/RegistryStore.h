#pragma once
// The registry of the design, kept as registry.ini in the configuration folder:
// one section per full key path ("HKEY_CURRENT_USER\Software\Tuvo_DVD\Maim"), one
// text value per key. Every change is written through at once, atomically, unless a batch
// of changes is open.
#include "platform/IniFile.h"

namespace platform {

class RegistryStore {
public:
    explicit RegistryStore(QString filePath = {}); // empty: registryFilePath()

    bool keyExists(const QString& keyPath) const;
    bool hasValue(const QString& keyPath, const QString& name) const;
    QString readString(const QString& keyPath, const QString& name, const QString& def = {}) const;
    bool writeString(const QString& keyPath, const QString& name, const QString& value);
    bool deleteValue(const QString& keyPath, const QString& name);
    bool deleteKey(const QString& keyPath);
    void reload();

    // Between these two, changes stay in memory and commitChanges() writes them all in one
    // atomic replacement of the file; a failed write drops them and keeps the file as it was.
    void beginChanges();
    bool commitChanges();

private:
    bool apply(IniFile changed); // writes through, or keeps changed in memory in a batch

    QString m_path;
    IniFile m_ini;
    bool m_batch = false; // inside beginChanges() ... commitChanges()
    bool m_dirty = false; // the batch changed something
};

} // namespace platform
