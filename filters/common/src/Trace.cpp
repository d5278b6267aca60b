/*
 * Implements the per-module trace. DbgInitialize names the module by dladdr or the executable, may
 * break on load, picks the destination from the module key's LogToFile, and reads levels from the
 * module key and then GLOBAL, writing defaults for missing values. TraceLog and TraceOut filter by
 * type and level under the ModuleTrace lock and format one line with module and thread id.
 * writeLine sends that line to the log file, standard output or the debugger sink.
 * resetModuleTrace returns the state to before initialisation.
 */
#include "trace/Trace.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/RegistryStore.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const char* const kTypeNames[5] = {"TIMING", "TRACE", "MEMORY", "LOCKING", "ERROR"};
const QString kDebugKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Debug\\");
// The whole line, including prefix and CRLF, must fit in 2000 bytes.
constexpr size_t kLineBytes = 2000;

struct ModuleTrace {
    std::mutex lock; // serialises configuration and output; one write per line
    trace::TraceConfig config;
    std::FILE* output = nullptr; // null: debugger output (or stdout when outputPath is "-")
    bool consoleCreated = false;
};

ModuleTrace& state() {
    static ModuleTrace s;
    return s;
}

// The sink is atomic so setDebuggerOutput can swap it while other threads are writing lines.
std::atomic<trace::OutputSink> g_sink{nullptr};

bool debuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0)
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    }
    return false;
}

void breakIntoDebugger() {
    // Without a debugger SIGTRAP would end the process; the break is for developers only.
    if (debuggerAttached())
        std::raise(SIGTRAP);
}

// dladdr names the shared object that contains `instance`. A null instance or a failed lookup
// falls back to /proc/self/exe. Only the text after the last '/' or '\' is kept, cut to 512
// characters.
std::string moduleFileName(const void* instance) {
    std::string path;
    Dl_info info{};
    if (instance && dladdr(instance, &info) && info.dli_fname)
        path = info.dli_fname;
    if (path.empty()) {
        char exe[4096];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0)
            path.assign(exe, size_t(n));
    }
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 512)
        name.resize(512);
    return name;
}

void writeLine(std::string_view line); // defined below; takes the lock itself

void traceError(const char* format, const char* arg = nullptr) {
    // Level 0 always passes the filter, so these errors are emitted whatever levels are
    // configured.
    TraceLog(LOG_ERROR, 0, format, arg);
}

// A DWORD as the store keeps it: decimal (or 0x-hex) text of an unsigned 32-bit value.
std::optional<uint32_t> readDword(const platform::RegistryStore& reg, const QString& key,
                                  const QString& name) {
    if (!reg.hasValue(key, name))
        return std::nullopt;
    const QString text = reg.readString(key, name).trimmed();
    bool ok = false;
    const qulonglong value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                 ? text.mid(2).toULongLong(&ok, 16)
                                 : text.toULongLong(&ok, 10);
    // Text that is not a number, or is larger than 32 bits, counts as absent. "not a number"
    // therefore ends up rewritten as "0" by readLevels.
    if (!ok || value > 0xFFFFFFFFull)
        return std::nullopt;
    return uint32_t(value);
}

void readLevels(platform::RegistryStore& reg, const QString& key, trace::TraceConfig& config) {
    for (int i = 0; i < 5; ++i) {
        const QString name = QLatin1String(kTypeNames[i]);
        std::optional<uint32_t> value = readDword(reg, key, name);
        if (!value) {
            if (!reg.writeString(key, name, QStringLiteral("0")))
                traceError("Could not create subkey %s", kTypeNames[i]);
            value = 0;
        }
        // max merges the keys read in turn. With TRACE=1 in the module key and 3 in GLOBAL, the
        // result is 3.
        config.levels[i] = std::max(config.levels[i], *value);
    }
    // The timeout is not merged: each key read overwrites it, so GLOBAL's value, read last, wins.
    if (const auto timeout = readDword(reg, key, QStringLiteral("TIMEOUT"))) {
        config.timeout = *timeout;
    } else {
        config.timeout = 0xFFFFFFFF;
        if (!reg.writeString(key, QStringLiteral("TIMEOUT"), QString::number(0xFFFFFFFFu)))
            traceError("Could not create subkey %s", "TIMEOUT");
    }
}

// The caller holds s.lock. Any earlier file is closed before the destination is chosen again.
void readDestination(platform::RegistryStore& reg, const QString& key, ModuleTrace& s) {
    if (!reg.hasValue(key, QStringLiteral("LogToFile")))
        reg.writeString(key, QStringLiteral("LogToFile"), QString());
    const QString dest = reg.readString(key, QStringLiteral("LogToFile")).trimmed();
    if (s.output) {
        std::fclose(s.output);
        s.output = nullptr;
    }
    s.config.outputPath.clear();
    if (dest.isEmpty())
        return;
    if (dest.compare(QLatin1String("Console"), Qt::CaseInsensitive) == 0) {
        // The console of this system is standard output; it exists already.
        s.consoleCreated = true;
        // "-" makes writeLine use standard output instead of the debugger sink.
        s.config.outputPath = "-";
        return;
    }
    // These names, compared case-insensitively, leave outputPath empty, exactly as an empty value
    // does.
    for (const char* debugger : {"Debug", "Debugger", "Deb"}) {
        if (dest.compare(QLatin1String(debugger), Qt::CaseInsensitive) == 0)
            return;
    }
    const QString path = platform::mapDesignedPath(dest);
    platform::ensureParentDir(path);
    // Append mode keeps earlier runs. The banner below marks each load.
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "ab");
    if (!file)
        return; // the debugger output stays
    s.output = file;
    s.config.outputPath = QFile::encodeName(path).toStdString();
    static const char banner[] = "\r\n\r\n=====DbgInitialize()=====\r\n\r\n";
    std::fwrite(banner, 1, sizeof banner - 1, file);
    std::fflush(file);
}

void writeLine(std::string_view line) {
    ModuleTrace& s = state();
    std::FILE* file = nullptr;
    bool console = false;
    {
        // File writes happen under the lock so that lines from different threads do not
        // interleave. Standard output and the sink are written after the lock is released.
        std::lock_guard lock(s.lock);
        file = s.output;
        console = s.config.outputPath == "-";
        if (file) {
            std::fwrite(line.data(), 1, line.size(), file);
            std::fflush(file);
            return;
        }
    }
    if (console) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return;
    }
    trace::debuggerOutput(line);
}

void traceV(uint32_t types, uint32_t level, const char* format, va_list args) {
    // Only the five type bits count. TraceLog(0, 0, ...) prints nothing even though it uses level
    // 0.
    if ((types & 0x1F) == 0)
        return;
    ModuleTrace& s = state();
    std::string module;
    {
        std::lock_guard lock(s.lock);
        if (level != 0) {
            bool wanted = false;
            for (int i = 0; i < 5; ++i)
                wanted = wanted || ((types & (1u << i)) && s.config.levels[i] >= level);
            if (!wanted)
                return;
        }
        module = s.config.moduleName;
    }
    char line[kLineBytes];
    int n = std::snprintf(line, sizeof line, "%s(tid %lx) : ", module.c_str(),
                          static_cast<unsigned long>(syscall(SYS_gettid)));
    if (n < 0)
        return;
    // snprintf returns the length it wanted, which may exceed the buffer, so the offset is clamped
    // to what was actually written.
    size_t used = std::min(size_t(n), sizeof line - 1);
    const int text = std::vsnprintf(line + used, sizeof line - used, format, args);
    if (text > 0)
        used = std::min(used + size_t(text), sizeof line - 3);
    line[used++] = '\r';
    line[used++] = '\n';
    writeLine(std::string_view(line, used));
}

} // namespace

void DbgInitialize(const void* moduleInstance) {
    ModuleTrace& s = state();
    {
        std::lock_guard lock(s.lock);
        // Only the first call reads the configuration. Later calls return here without rereading
        // the store.
        if (s.config.initialised)
            return;
        s.config.initialised = true;
        s.config.moduleName = moduleFileName(moduleInstance);
    }
    const QString module = QString::fromStdString(s.config.moduleName);
    // The user profile of this system is win.ini in the configuration folder.
    const platform::IniFile profile(platform::configDir() + QStringLiteral("/win.ini"));
    if (profile.readInteger(module, QStringLiteral("BreakOnLoad"), 0) != 0)
        breakIntoDebugger();

    platform::RegistryStore reg;
    trace::TraceConfig levels;
    const QString moduleKey = kDebugKey + module;
    // The store creates a key with its first value; an unwritable store is the failure.
    if (!reg.writeString(moduleKey, QStringLiteral("LogToFile"),
                         reg.readString(moduleKey, QStringLiteral("LogToFile")))) {
        traceError("Could not access module key");
    } else {
        std::lock_guard lock(s.lock);
        readDestination(reg, moduleKey, s);
    }
    // readLevels writes defaults, so the module key is read only if it exists. Its existence is
    // normally ensured by the write above.
    if (reg.keyExists(moduleKey))
        readLevels(reg, moduleKey, levels);
    const QString globalKey = kDebugKey + QStringLiteral("GLOBAL");
    // The same write-back trick opens GLOBAL, with TIMEOUT defaulting to 0xFFFFFFFF.
    if (!reg.writeString(
            globalKey, QStringLiteral("TIMEOUT"),
            reg.readString(globalKey, QStringLiteral("TIMEOUT"), QString::number(0xFFFFFFFFu)))) {
        traceError("Could not access GLOBAL module key");
    } else {
        readLevels(reg, globalKey, levels);
    }
    // Levels are collected in a local TraceConfig without the lock, then published together here.
    std::lock_guard lock(s.lock);
    std::copy(std::begin(levels.levels), std::end(levels.levels), s.config.levels);
    s.config.timeout = levels.timeout;
}

void TraceLog(uint32_t types, uint32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    traceV(types, level, format, args);
    va_end(args);
}

void TraceOut(uint32_t level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    traceV(LOG_TRACE, level, format, args);
    va_end(args);
}

namespace trace {

void setDebuggerOutput(OutputSink sink) {
    g_sink.store(sink);
}

void debuggerOutput(std::string_view text) {
    if (const OutputSink sink = g_sink.load()) {
        sink(text);
        return;
    }
    // With no sink installed, debugger output goes to standard error.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

TraceConfig traceConfig() {
    std::lock_guard lock(state().lock);
    return state().config;
}

// Clearing the config also resets `initialised`, so the next DbgInitialize reads the store again.
// The debugger sink is kept.
void resetModuleTrace() {
    ModuleTrace& s = state();
    std::lock_guard lock(s.lock);
    if (s.output)
        std::fclose(s.output);
    s.output = nullptr;
    s.config = TraceConfig{};
}

} // namespace trace
