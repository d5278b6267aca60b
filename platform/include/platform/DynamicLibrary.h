#pragma once
// Shared objects loaded by name at run time (the outside engines).
#include <QString>

namespace platform {

// Folder searched for engines: $TUVO_ENGINE_DIR, else <executableDir()/../lib/Tuvo_DVD/engines>
// when it exists (the configured library folder tried before plain "lib"), else, for a module
// that another program loaded, the engines folder beside the module's own folder, else, for a
// program or module inside the build tree, the tree's engines folder (<build>/lib/engines),
// else the installed folder that is missing.
QString engineDir();

// Folder of the program's own GStreamer modules, looked up the same way: $TUVO_MODULE_DIR,
// else <executableDir()/../lib/Tuvo_DVD/gstreamer-1.0>, else the build tree's
// <build>/lib/gstreamer-1.0 for a program inside it.
QString moduleDir();

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // "dorvane" -> engineDir()/libdorvane.so; a path with "/" is taken as it is.
    bool load(const QString& nameOrPath);
    void unload();
    bool isLoaded() const { return m_handle != nullptr; }
    void* symbol(const char* name) const; // nullptr when missing
    const QString& errorString() const { return m_error; }

private:
    void* m_handle = nullptr;
    QString m_error;
};

} // namespace platform
