/*
 * Tests the autostart entries that setAutostartEntry writes below XDG_CONFIG_HOME, with that
 * variable pointed at a scratch folder. The tests create, find, delete and refuse entries. The
 * helpers readEntry and execArguments read the written desktop file back on their own.
 * execArguments undoes both escaping layers, so each Exec value is checked both as stored text and
 * as the argument list a launcher would get from it.
 */
#include "platform/Autostart.h"

#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;
using platform::test::ScopedEnv;

namespace {

// Returns an empty map unless the first non-empty line is the Desktop Entry header.
QMap<QString, QString> readEntry(const QString& path) {
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    if (lines.value(0) != "[Desktop Entry]")
        return keys;
    for (const QString& line : lines.mid(1))
        keys.insert(line.section('=', 0, 0), line.section('=', 1));
    return keys;
}

// The reading side of the Desktop Entry rules: string escapes first, then the Exec quoting.
QStringList execArguments(const QString& value) {
    QString unescaped;
    // First layer: a backslash takes the next character, turning s, n, t and r into blank,
    // newline, tab and CR and keeping any other character literally, so "\\$" becomes "\$"; a lone
    // backslash at the end stays.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == 's'   ? QChar(' ')
                         : next == 'n' ? QChar('\n')
                         : next == 't' ? QChar('\t')
                         : next == 'r' ? QChar('\r')
                                       : next;
        } else {
            unescaped += value[i];
        }
    }
    QStringList args;
    QString current;
    bool quoted = false, inArg = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        // "%%" stands for one percent sign inside or outside quotes, so "100%%" yields "100%".
        if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            current += '%';
            ++i;
            inArg = true;
        } else if (quoted) {
            // Inside double quotes a backslash escapes the next character, so the first layer's
            // "\$" gives "$".
            if (c == '\\' && i + 1 < unescaped.size())
                current += unescaped[++i];
            else if (c == '"')
                quoted = false;
            else
                current += c;
        } else if (c == '"') {
            // An opening quote starts an argument even if it stays empty, so "" gives one empty
            // argument.
            quoted = inArg = true;
        } else if (c == ' ') {
            // Blanks split arguments only outside quotes; a run of blanks adds no empty arguments,
            // because inArg is false after the first one.
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg)
        args << current;
    return args;
}

TEST(Autostart, CreateAndDelete) {
    QTemporaryDir dir;
    // The entry path follows XDG_CONFIG_HOME, so the file is written in the scratch folder.
    ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    const QString path = dir.filePath("autostart/Tuvo_DVD.desktop");
    EXPECT_EQ(autostartEntryPath("Tuvo_DVD"), path);
    EXPECT_FALSE(autostartEntryExists("Tuvo_DVD"));

    ASSERT_TRUE(setAutostartEntry("/opt/My Apps/Tuvo_DVD", "Tuvo_DVD", true));
    EXPECT_TRUE(autostartEntryExists("Tuvo_DVD"));
    const auto keys = readEntry(path);
    EXPECT_EQ(keys.value("Type"), "Application");
    EXPECT_EQ(keys.value("Name"), "Tuvo_DVD");
    // The blank in the program path makes the written value carry double quotes.
    EXPECT_EQ(keys.value("Exec"), "\"/opt/My Apps/Tuvo_DVD\"");
    EXPECT_EQ(keys.value("X-GNOME-Autostart-enabled"), "true");

    ASSERT_TRUE(setAutostartEntry("/opt/My Apps/Tuvo_DVD", "Tuvo_DVD", false));
    EXPECT_FALSE(QFile::exists(path));
    // Removing an entry that does not exist still counts as success.
    EXPECT_TRUE(setAutostartEntry("/opt/My Apps/Tuvo_DVD", "Tuvo_DVD", false)); // nothing to do
}

TEST(Autostart, ExecQuotingTable) {
    QTemporaryDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    // The exec column is written as C++ literals: "\"/opt/a\\\\$b/x\"" stands in the file as
    // "/opt/a\\$b/x" in quotes, where the Exec quoting puts a backslash before $ and the string
    // escaping then doubles that backslash.
    const struct {
        QString program;
        QString exec; // as it stands in the file
    } cases[] = {
        {"/usr/bin/Tuvo_DVD", "\"/usr/bin/Tuvo_DVD\""},
        {"/opt/a$b/x", "\"/opt/a\\\\$b/x\""},
        {"/opt/back\\slash/x", "\"/opt/back\\\\\\\\slash/x\""},
        {"/opt/\"q\"/x", "\"/opt/\\\\\"q\\\\\"/x\""},
        {"/opt/100%/x", "\"/opt/100%%/x\""},
        {"/opt/`cmd`/x", "\"/opt/\\\\`cmd\\\\`/x\""},
        {"/opt/a b;c&d|e/x", "\"/opt/a b;c&d|e/x\""},
    };
    // Each case overwrites the same entry, so each read sees that case's write.
    for (const auto& c : cases) {
        ASSERT_TRUE(setAutostartEntry(c.program, "Tuvo_DVD", true));
        const QString exec = readEntry(autostartEntryPath("Tuvo_DVD")).value("Exec");
        EXPECT_EQ(exec, c.exec) << c.program.toStdString();
        // Parsing the value back must give the program as one single argument, whatever characters
        // it holds.
        EXPECT_EQ(execArguments(exec), QStringList{c.program}) << c.program.toStdString();
    }
}

TEST(Autostart, BadNamesRefused) {
    QTemporaryDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    // An empty name, a name with a path part, and an empty program are each refused.
    EXPECT_FALSE(setAutostartEntry("/usr/bin/x", "", true));
    EXPECT_FALSE(setAutostartEntry("/usr/bin/x", "../evil", true));
    EXPECT_FALSE(setAutostartEntry("", "Tuvo_DVD", true));
}

} // namespace
