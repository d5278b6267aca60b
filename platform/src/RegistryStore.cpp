/*
 * Keeps a registry-like tree of keys and named values in one INI file, each key a section and each
 * value an entry in it. Reads go to the loaded copy; each change is made on a copy of the whole
 * file and adopted only if saving that copy succeeds. Between beginChanges and commitChanges,
 * changes are adopted unsaved and one save at commit writes them all.
 */
#include "platform/RegistryStore.h"

#include "platform/Paths.h"

#include <QRegularExpression>
#include <utility>

namespace platform {
namespace {

// "\Software\\Tuvo_DVD\" and "Software\Tuvo_DVD" name the same key.
QString normalizedKey(const QString& keyPath) {
    static const QRegularExpression separators(QStringLiteral("[\\\\/]+"));
    QString key = keyPath.trimmed();
    key.replace(separators, QStringLiteral("\\"));
    while (key.startsWith(u'\\'))
        key.remove(0, 1);
    while (key.endsWith(u'\\'))
        key.chop(1);
    return key;
}

// The unnamed (default) value of a key is kept under "@", as in .reg files.
QString valueKey(const QString& name) {
    return name.isEmpty() ? QStringLiteral("@") : name;
}

} // namespace

// An empty path selects the registry file in the config folder.
RegistryStore::RegistryStore(QString filePath)
    : m_path(filePath.isEmpty() ? registryFilePath() : std::move(filePath)) {
    reload();
}

void RegistryStore::reload() {
    m_ini.load(m_path); // a missing file is an empty registry
}

bool RegistryStore::keyExists(const QString& keyPath) const {
    return m_ini.hasSection(normalizedKey(keyPath));
}

bool RegistryStore::hasValue(const QString& keyPath, const QString& name) const {
    return m_ini.hasKey(normalizedKey(keyPath), valueKey(name));
}

QString RegistryStore::readString(const QString& keyPath, const QString& name,
                                  const QString& def) const {
    return m_ini.readString(normalizedKey(keyPath), valueKey(name), def);
}

bool RegistryStore::writeString(const QString& keyPath, const QString& name, const QString& value) {
    const QString key = normalizedKey(keyPath);
    // A path of only separators, such as "\\", normalizes to empty and is refused rather than
    // written as a nameless section.
    if (key.isEmpty())
        return false;
    IniFile changed = m_ini;
    if (!changed.writeStringExact(key, valueKey(name), value))
        return false;
    return apply(std::move(changed));
}

bool RegistryStore::deleteValue(const QString& keyPath, const QString& name) {
    const QString key = normalizedKey(keyPath);
    // A value that is not there gives false and nothing is written.
    if (!m_ini.hasKey(key, valueKey(name)))
        return false;
    IniFile changed = m_ini;
    changed.deleteKey(key, valueKey(name));
    return apply(std::move(changed));
}

bool RegistryStore::deleteKey(const QString& keyPath) {
    const QString key = normalizedKey(keyPath);
    if (key.isEmpty())
        return false;
    // The key goes with all its subkeys.
    const QString prefix = key + u'\\';
    IniFile changed = m_ini;
    bool found = false;
    for (const QString& section : m_ini.sections()) {
        if (section.compare(key, Qt::CaseInsensitive) == 0 ||
            section.startsWith(prefix, Qt::CaseInsensitive)) {
            changed.eraseSection(section);
            found = true;
        }
    }
    if (!found)
        return false;
    return apply(std::move(changed));
}

bool RegistryStore::apply(IniFile changed) {
    // In a batch, m_ini takes the change unsaved and m_dirty marks it for commitChanges.
    if (m_batch) {
        m_ini = std::move(changed);
        m_dirty = true;
        return true;
    }
    // Saving before adopting leaves m_ini unchanged when the write fails.
    if (!changed.save())
        return false;
    m_ini = std::move(changed);
    return true;
}

void RegistryStore::beginChanges() {
    m_batch = true;
    m_dirty = false;
}

bool RegistryStore::commitChanges() {
    m_batch = false;
    // Clearing the flag here makes a second commit with no new changes return true without saving.
    if (!std::exchange(m_dirty, false))
        return true;
    if (m_ini.save())
        return true;
    // A failed save drops the batched changes by reading the file again.
    reload();
    return false;
}

} // namespace platform
