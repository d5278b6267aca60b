/*
 * Exercises RegistryStore, which keeps registry-style keys with named string values in an ini
 * file. Tests write through one instance and read through a fresh one on the same path, which
 * proves the data reached the disk. Key paths and value names match regardless of case and of
 * leading or trailing backslashes. Single writes go to the file at once, while beginChanges and
 * commitChanges group writes into one file write. A write that cannot reach the file leaves the
 * in-memory view without the value.
 */
#include "platform/RegistryStore.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::RegistryStore;
using platform::test::ScopedEnv;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readFileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kMaim = QStringLiteral("HKEY_CURRENT_USER\\Software\\Tuvo_DVD\\Maim");

TEST(RegistryStore, RoundTripAcrossTwoInstances) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.ini");
    // These values must survive the ini round trip: surrounding blanks, quotes with backslashes,
    // single quotes, an empty value, a non-ASCII character and an empty name.
    const struct {
        const char* name;
        QString value;
    } values[] = {
        {"odgOpen_InitialDir", "/home/u/Movies"},
        {"NormPos", "10,20,300,400"},
        {"Padded", "  two blanks  "},
        {"Quoted", "\"C:\\Program Files\\x\""},
        {"Single", "'a'"},
        {"Empty", ""},
        {"Accented", QStringLiteral("caf\u00E9")},
        {"", "the default value"},
    };
    {
        RegistryStore writer(path);
        for (const auto& v : values)
            ASSERT_TRUE(writer.writeString(kMaim, v.name, v.value)) << v.name;
    }
    // The reader is built only after the writer's scope ends, so it sees just what reached the
    // file.
    RegistryStore reader(path);
    // Key paths match ignoring case and stray leading or trailing backslashes.
    EXPECT_TRUE(reader.keyExists("hkey_current_user\\SOFTWARE\\tuvo_dvd\\maim"));
    EXPECT_TRUE(reader.keyExists("\\HKEY_CURRENT_USER\\Software\\Tuvo_DVD\\Maim\\"));
    for (const auto& v : values) {
        EXPECT_TRUE(reader.hasValue(kMaim, v.name)) << v.name;
        // Both key and name are read back with their case changed. The <def> fallback would show
        // up on any miss.
        EXPECT_EQ(reader.readString(kMaim.toLower(), QString(v.name).toUpper(), "<def>"), v.value)
            << v.name;
    }
    EXPECT_FALSE(reader.hasValue(kMaim, "Missing"));
    EXPECT_EQ(reader.readString(kMaim, "Missing", "<def>"), "<def>");
}

TEST(RegistryStore, EveryChangeIsWrittenThrough) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.ini");
    RegistryStore first(path);
    RegistryStore second(path);
    ASSERT_TRUE(first.writeString(kMaim, "Visible", "1"));
    // The two instances share no memory: the second sees the first's write only after reload.
    EXPECT_FALSE(second.hasValue(kMaim, "Visible"));
    second.reload();
    EXPECT_EQ(second.readString(kMaim, "Visible"), "1");

    // Deleting a key's only value leaves the key itself in place, as the last check shows. A
    // second delete reports false.
    ASSERT_TRUE(first.deleteValue(kMaim, "Visible"));
    EXPECT_FALSE(first.deleteValue(kMaim, "Visible")); // gone already
    second.reload();
    EXPECT_FALSE(second.hasValue(kMaim, "Visible"));
    EXPECT_TRUE(second.keyExists(kMaim));
}

TEST(RegistryStore, DeleteKeyTakesSubkeys) {
    QTemporaryDir dir;
    RegistryStore store(dir.filePath("registry.ini"));
    ASSERT_TRUE(store.writeString("HKEY_CURRENT_USER\\Software\\Tuvo_DVD", "a", "1"));
    ASSERT_TRUE(store.writeString(kMaim, "b", "2"));
    ASSERT_TRUE(store.writeString("HKEY_CURRENT_USER\\Software\\Tuvo_DVDX", "c", "3"));
    // Deleting a key ignores case and removes every subkey below it. It does not remove a sibling
    // key whose name only extends the deleted key's last part.
    ASSERT_TRUE(store.deleteKey("hkey_current_user\\software\\tuvo_dvd"));
    EXPECT_FALSE(store.keyExists("HKEY_CURRENT_USER\\Software\\Tuvo_DVD"));
    EXPECT_FALSE(store.keyExists(kMaim));
    EXPECT_TRUE(store.keyExists("HKEY_CURRENT_USER\\Software\\Tuvo_DVDX"));
    // Deleting a key that is already gone returns false.
    EXPECT_FALSE(store.deleteKey(kMaim));
    // A fresh instance confirms that the deletion reached the file.
    RegistryStore reread(dir.filePath("registry.ini"));
    EXPECT_FALSE(reread.keyExists(kMaim));
    EXPECT_TRUE(reread.keyExists("HKEY_CURRENT_USER\\Software\\Tuvo_DVDX"));
}

TEST(RegistryStore, FailedWriteChangesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.ini");
    ASSERT_TRUE(QDir().mkdir(path)); // a folder where the file should be
    RegistryStore store(path);
    // The write fails because the path is a folder, and the value is not kept in memory either.
    EXPECT_FALSE(store.writeString(kMaim, "Visible", "1"));
    EXPECT_FALSE(store.hasValue(kMaim, "Visible"));
    EXPECT_FALSE(store.writeString(kMaim, "a=b", "1")); // a name the file cannot hold
    // A key path made of a separator alone is refused.
    EXPECT_FALSE(store.writeString("\\", "x", "1"));
}

TEST(RegistryStore, ABatchOfChangesReachesTheFileInOneWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("registry.ini");
    RegistryStore store(path);
    ASSERT_TRUE(store.writeString(kMaim, "Visible", "0"));
    const QByteArray before = readFileBytes(path);

    // Inside the batch each writeString reports true while the file stays as it was, until
    // commitChanges writes everything at once.
    store.beginChanges();
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(store.writeString(kMaim, QStringLiteral("Key%1").arg(i), QString::number(i)));
    ASSERT_TRUE(store.writeString(kMaim, "Visible", "1"));
    // Nothing is on disk until the batch ends: a kill now leaves the old file whole.
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_TRUE(store.commitChanges());

    const RegistryStore reread(path);
    EXPECT_EQ(reread.readString(kMaim, "Visible"), "1");
    EXPECT_EQ(reread.readString(kMaim, "Key9"), "9");

    // A batch that cannot be written is dropped whole.
    ASSERT_TRUE(QFile::remove(path));
    // Replacing the file with a folder makes the commit fail. Afterwards the store reports no
    // Visible value at all, neither the batch's value nor the one written before the file was
    // removed.
    ASSERT_TRUE(QDir().mkdir(path));
    store.beginChanges();
    EXPECT_TRUE(store.writeString(kMaim, "Visible", "0"));
    EXPECT_FALSE(store.commitChanges());
    EXPECT_FALSE(store.hasValue(kMaim, "Visible"));
}

TEST(RegistryStore, DefaultFileInConfigFolder) {
    QTemporaryDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    // A default-constructed store puts its file in the application folder under XDG_CONFIG_HOME,
    // and the file exists after the first write.
    RegistryStore store;
    ASSERT_TRUE(store.writeString(kMaim, "FormVersion", "0"));
    EXPECT_TRUE(QFile::exists(dir.filePath("Tuvo_DVD/registry.ini")));
}

} // namespace
