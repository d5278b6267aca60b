#include "platform/DynamicLibrary.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

#ifndef TUVO_BUILD_ENGINE_DIR
#define TUVO_BUILD_ENGINE_DIR ""
#endif
#ifndef TUVO_BUILD_MODULE_DIR
#define TUVO_BUILD_MODULE_DIR ""
#endif
#ifndef TUVO_INSTALL_LIBDIR
#define TUVO_INSTALL_LIBDIR "lib"
#endif

namespace platform {

namespace {

// <executableDir()>/../<libdir>/Tuvo_DVD/<folder> of an installed program, the configured
// library folder ("lib/x86_64-linux-gnu" on a /usr install) tried before plain "lib"; empty
// when neither exists.
QString installedLibFolder(const QString& folder) {
    const QString exeDir = executableDir();
    if (exeDir.isEmpty())
        return QString();
    for (const QLatin1String libDir : {QLatin1String(TUVO_INSTALL_LIBDIR), QLatin1String("lib")}) {
        const QString installed = QDir::cleanPath(exeDir + QStringLiteral("/../") + libDir +
                                                  QStringLiteral("/Tuvo_DVD/") + folder);
        if (QFileInfo(installed).isDir())
            return installed;
    }
    return QString();
}

QString lookUpFolder(const char* variable, const QString& folder, const char* buildFallback) {
    const QString fromEnv = qEnvironmentVariable(variable);
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    const QString installed = installedLibFolder(folder);
    return installed.isEmpty() ? QString::fromUtf8(buildFallback) : installed;
}

} // namespace

QString engineDir() {
    return lookUpFolder("TUVO_ENGINE_DIR", QStringLiteral("engines"), TUVO_BUILD_ENGINE_DIR);
}

QString moduleDir() {
    return lookUpFolder("TUVO_MODULE_DIR", QStringLiteral("gstreamer-1.0"), TUVO_BUILD_MODULE_DIR);
}

DynamicLibrary::~DynamicLibrary() {
    unload();
}

bool DynamicLibrary::load(const QString& nameOrPath) {
    unload();
    m_error.clear();
    if (nameOrPath.isEmpty()) {
        m_error = QStringLiteral("no library name given");
        return false;
    }
    const QString path = nameOrPath.contains(u'/') ? nameOrPath
                                                   : engineDir() + QStringLiteral("/lib") +
                                                         nameOrPath + QStringLiteral(".so");
    ::dlerror(); // clears an error left by an earlier call on this thread
    m_handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* error = ::dlerror();
        m_error = error ? QString::fromLocal8Bit(error) : QStringLiteral("cannot load ") + path;
        return false;
    }
    return true;
}

void DynamicLibrary::unload() {
    if (m_handle) {
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
}

void* DynamicLibrary::symbol(const char* name) const {
    if (!m_handle || !name)
        return nullptr;
    return ::dlsym(m_handle, name);
}

} // namespace platform
