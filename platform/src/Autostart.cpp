#include "platform/Autostart.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QFile>
#include <QFileInfo>

namespace platform {
namespace {

// Escapes of a "string" value of the Desktop Entry format.
QString escapeString(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One argument of an Exec line: in double quotes, with '"', '`', '$' and '\' escaped by a
// backslash; '%' doubled because it starts a field code. The result is then a "string" value,
// so its backslashes are escaped once more (a literal '\' ends up as four).
QString execArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return escapeString(quoted);
}

bool isUsableName(const QString& name) {
    return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

} // namespace

QString autostartEntryPath(const QString& name) {
    return configDir() + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

bool setAutostartEntry(const QString& programPath, const QString& name, bool on) {
    if (!isUsableName(name))
        return false;
    const QString path = autostartEntryPath(name);
    if (!on)
        return !QFileInfo::exists(path) || QFile::remove(path);
    if (programPath.isEmpty())
        return false;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Exec=%2\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(escapeString(name), execArgument(programPath));
    return writeFileAtomically(path, entry.toUtf8());
}

bool autostartEntryExists(const QString& name) {
    return isUsableName(name) && QFileInfo::exists(autostartEntryPath(name));
}

} // namespace platform
