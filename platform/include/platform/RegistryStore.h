#pragma once
// The registry of the design, kept as registry.ini in the configuration folder:
// one section per full key path ("HKEY_CURRENT_USER\Software\Tuvo_DVD\Maim"), one
// text value per key. Every change is written through at once, atomically.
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

private:
    QString m_path;
    IniFile m_ini;
};

} // namespace platform
