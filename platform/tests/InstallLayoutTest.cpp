// The folders an installed copy of a program uses, found from where its executable lies.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs a copy of the probe placed in <prefix>/bin, from another working folder and without
// any of the program's variables; returns its lines (share, engines, modules).
QStringList foldersOfCopyIn(const QString& prefix, const QString& workingDir) {
    QDir().mkpath(prefix + "/bin");
    const QString copy = prefix + "/bin/install_layout_probe";
    if (!QFile::copy(TUVO_LAYOUT_PROBE, copy))
        return {QStringLiteral("cannot copy the probe to ") + copy};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"TUVO_SHARE_DIR", "TUVO_ENGINE_DIR", "TUVO_MODULE_DIR"})
        env.remove(QString::fromLatin1(variable));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setWorkingDirectory(workingDir);
    probe.start(copy, {});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return {QStringLiteral("the probe failed: ") + probe.readAllStandardError()};
    return QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

TEST(InstallLayout, AnInstalledCopyFindsItsFoldersUnderItsOwnPrefixOnly) {
    const QString libDir = QStringLiteral(TUVO_TEST_INSTALL_LIBDIR);
    const struct {
        const char* name;
        QStringList made; // folders made below the prefix before the run
        QStringList expected;
    } cases[] = {
        {"configured library folder",
         {"share/Tuvo_DVD", libDir + "/Tuvo_DVD/engines", libDir + "/Tuvo_DVD/gstreamer-1.0"},
         {"share/Tuvo_DVD", libDir + "/Tuvo_DVD/engines", libDir + "/Tuvo_DVD/gstreamer-1.0"}},
        {"plain lib folder",
         {"share/Tuvo_DVD", "lib/Tuvo_DVD/engines", "lib/Tuvo_DVD/gstreamer-1.0"},
         {"share/Tuvo_DVD", "lib/Tuvo_DVD/engines", "lib/Tuvo_DVD/gstreamer-1.0"}},
        // Nothing installed: the missing folders of the prefix are named, never the build
        // tree's (which still exists while the tests run).
        {"empty prefix",
         {},
         {"share/Tuvo_DVD", libDir + "/Tuvo_DVD/engines", libDir + "/Tuvo_DVD/gstreamer-1.0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        ASSERT_TRUE(root.isValid() && elsewhere.isValid());
        const QString prefix = QDir(root.path()).canonicalPath() + "/usr";
        for (const QString& folder : c.made)
            ASSERT_TRUE(QDir().mkpath(prefix + '/' + folder));
        QStringList expected;
        for (const QString& folder : c.expected)
            expected << prefix + '/' + folder;
        EXPECT_EQ(foldersOfCopyIn(prefix, elsewhere.path()), expected);
    }
}

TEST(InstallLayout, TheProgramInTheBuildTreeUsesTheTreesFolders) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"TUVO_SHARE_DIR", "TUVO_ENGINE_DIR", "TUVO_MODULE_DIR"})
        env.remove(QString::fromLatin1(variable));
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(TUVO_LAYOUT_PROBE, {});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString build = QDir(TUVO_TEST_BUILD_DIR).canonicalPath();
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
              QStringList({build + "/share/Tuvo_DVD", build + "/lib/engines",
                           build + "/lib/gstreamer-1.0"}));
}

} // namespace
