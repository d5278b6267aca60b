#include "platform/DynamicLibrary.h"

#include "CodeLocation.h"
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

// <executableDir()>/../<libdir>/Tuvo_DVD/<folder> of an installed program.
QString installedLibFolder(QLatin1String libDir, const QString& folder) {
    return QDir::cleanPath(executableDir() + QStringLiteral("/../") + libDir +
                           QStringLiteral("/Tuvo_DVD/") + folder);
}

// The configured library folder ("lib/x86_64-linux-gnu") is tried before plain "lib"; then,
// for a module that another program loaded, the folder beside the module's own folder
// (<...>/Tuvo_DVD/gstreamer-1.0/../engines); a program or module in the build tree then takes
// the tree's folder. When none exists, the configured installed folder is named, so that
// messages point where the files belong.
QString lookUpFolder(const char* variable, const QString& folder, const char* buildFallback) {
    const QString fromEnv = qEnvironmentVariable(variable);
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    for (const QLatin1String libDir : {QLatin1String(TUVO_INSTALL_LIBDIR), QLatin1String("lib")}) {
        const QString installed = installedLibFolder(libDir, folder);
        if (QFileInfo(installed).isDir())
            return installed;
    }
    const QString moduleFolder = codeDir();
    if (moduleFolder.endsWith(QLatin1String("/Tuvo_DVD/gstreamer-1.0"))) {
        const QString beside = QDir::cleanPath(moduleFolder + QStringLiteral("/../") + folder);
        if (QFileInfo(beside).isDir())
            return beside;
    }
    const QString build = buildTreePath(buildFallback);
    return build.isEmpty() ? installedLibFolder(QLatin1String(TUVO_INSTALL_LIBDIR), folder) : build;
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
