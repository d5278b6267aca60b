#include "platform/DynamicLibrary.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

#ifndef TUVO_BUILD_ENGINE_DIR
#define TUVO_BUILD_ENGINE_DIR ""
#endif
#ifndef TUVO_INSTALL_LIBDIR
#define TUVO_INSTALL_LIBDIR "lib"
#endif

namespace platform {

QString engineDir() {
    const QString fromEnv = qEnvironmentVariable("TUVO_ENGINE_DIR");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    const QString exeDir = executableDir();
    if (!exeDir.isEmpty()) {
        // The configured library folder first ("lib/x86_64-linux-gnu" on a /usr install),
        // then plain "lib".
        for (const QLatin1String libDir :
             {QLatin1String(TUVO_INSTALL_LIBDIR), QLatin1String("lib")}) {
            const QString installed = QDir::cleanPath(exeDir + QStringLiteral("/../") + libDir +
                                                      QStringLiteral("/Tuvo_DVD/engines"));
            if (QFileInfo(installed).isDir())
                return installed;
        }
    }
    return QStringLiteral(TUVO_BUILD_ENGINE_DIR);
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
