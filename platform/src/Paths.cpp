#include "platform/Paths.h"

#include "CodeLocation.h"
#include "PlatformLog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TUVO_BUILD_SHARE_DIR
#define TUVO_BUILD_SHARE_DIR ""
#endif
#ifndef TUVO_BUILD_TREE_DIR
#define TUVO_BUILD_TREE_DIR ""
#endif

namespace platform {
namespace {

constexpr auto kAppFolder = "Tuvo_DVD";

// An XDG base directory: the variable when it holds an absolute path (the XDG rules call a
// relative one invalid), else the default below the home folder.
QString xdgDir(const char* variable, const char* homeRelativeDefault) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + u'/' + QLatin1String(homeRelativeDefault));
}

// A folder only this user may use: created with mode 0700, or an existing one owned by
// this user that is a real folder (not a link planted by someone else).
bool isPrivateDirOfUser(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

QString executableDir() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

QString configDir() {
    return xdgDir("XDG_CONFIG_HOME", ".config");
}

QString stateDir() {
    return xdgDir("XDG_STATE_HOME", ".local/state") + u'/' + QLatin1String(kAppFolder);
}

QString dataDir() {
    return xdgDir("XDG_DATA_HOME", ".local/share") + u'/' + QLatin1String(kAppFolder);
}

QString codeDir() {
    // The main program's own name comes back as it was started (possibly relative), so only
    // an absolute name is taken; /proc/self/exe answers for the program otherwise.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&codeDir), &info) != 0 && info.dli_fname &&
        info.dli_fname[0] == '/')
        return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalPath();
    return executableDir();
}

QString buildTreePath(const char* compiledPath) {
    const QString tree = QFileInfo(QStringLiteral(TUVO_BUILD_TREE_DIR)).canonicalFilePath();
    if (tree.isEmpty())
        return QString();
    for (const QString& dir : {executableDir(), codeDir()}) {
        if (!dir.isEmpty() && (dir + u'/').startsWith(tree + u'/'))
            return QString::fromUtf8(compiledPath);
    }
    return QString();
}

QString shareDir() {
    const QString fromEnv = qEnvironmentVariable("TUVO_SHARE_DIR");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    const QString installed =
        QDir::cleanPath(executableDir() + QStringLiteral("/../share/Tuvo_DVD"));
    if (QFileInfo(installed).isDir())
        return installed;
    const QString build = buildTreePath(TUVO_BUILD_SHARE_DIR);
    return build.isEmpty() ? installed : build;
}

QString runtimeDir() {
    const QString fromEnv = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!fromEnv.isEmpty() && QDir::isAbsolutePath(fromEnv) && QFileInfo(fromEnv).isDir())
        return QDir::cleanPath(fromEnv);

    // The name must be the same for every process of the user (the single-instance socket
    // lives here), so a taken name moves on to a few numbered alternatives, never a random one.
    const QString base = QDir::tempPath() + QStringLiteral("/tuvo-") + QString::number(::geteuid());
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QString candidate = attempt == 0 ? base : base + u'.' + QString::number(attempt);
        if (isPrivateDirOfUser(QFile::encodeName(candidate)))
            return candidate;
    }
    qCWarning(lcPlatform) << "no private runtime folder under" << QDir::tempPath();
    return base;
}

QString iniFilePath() {
    return configDir() + QStringLiteral("/TuvoDVD.ini");
}

QString registryFilePath() {
    return configDir() + QStringLiteral("/Tuvo_DVD/registry.ini");
}

QString logFilePath() {
    return stateDir() + QStringLiteral("/Tuvo_DVD.log");
}

QString mapDesignedPath(const QString& designed) {
    QString path = designed;
    path.replace(u'\\', u'/');
    // "C:\" is where the design keeps its logs and grabs: the state folder here.
    if (path.startsWith(QLatin1String("c:/"), Qt::CaseInsensitive)) {
        const QString rest = path.mid(3);
        return rest.isEmpty() ? stateDir() : stateDir() + u'/' + rest;
    }
    if (!path.isEmpty() && !path.contains(u'/') && !path.contains(u':'))
        return configDir() + u'/' + path;
    return path;
}

QString serialDevice(const QString& portName) {
    static const QRegularExpression comPort(QStringLiteral("^COM([1-9][0-9]{0,5})$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comPort.match(portName.trimmed());
    if (match.hasMatch())
        return QStringLiteral("/dev/ttyS") + QString::number(match.captured(1).toInt() - 1);
    return portName;
}

bool ensureParentDir(const QString& filePath) {
    if (filePath.isEmpty())
        return false;
    const QString dir = QFileInfo(filePath).absolutePath();
    return QFileInfo(dir).isDir() || QDir().mkpath(dir);
}

} // namespace platform
