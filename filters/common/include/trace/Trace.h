#pragma once
// The module trace and the DebugMessage log object. Each module links its own copy of this
// library, so the state below is one set per module and process.
//
// The module trace is configured by DbgInitialize from the registry store, key
// HKEY_LOCAL_MACHINE\SOFTWARE\Debug\<module file name> and ...\GLOBAL: one level per message type
// (TIMING, TRACE, MEMORY, LOCKING, ERROR), TIMEOUT, and the destination LogToFile (empty or
// "Debug": the debugger output; "Console": standard output; else a file path, where "c:/name"
// means the state folder). The debugger output is the sink the module installs (its platform
// debug category), standard error without one.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

inline constexpr uint32_t LOG_TIMING = 0x01;
inline constexpr uint32_t LOG_TRACE = 0x02;
inline constexpr uint32_t LOG_MEMORY = 0x04;
inline constexpr uint32_t LOG_LOCKING = 0x08;
inline constexpr uint32_t LOG_ERROR = 0x10;

// Reads the configuration once per module; later calls do nothing. `moduleInstance` is any
// address inside the module (null: the program's executable names the configuration).
void DbgInitialize(const void* moduleInstance);
// One line "<module>(tid <hex>) : <text>\r\n" when a type of `types` is configured at `level`
// or higher; level 0 always passes. printf formats (%d, %x, %s, %ls).
void TraceLog(uint32_t types, uint32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// TraceLog with the type TRACE.
void TraceOut(uint32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A module's progress messages, configured from an INI file in the configuration folder:
// mode 0 off, 1 standard output, 2 message boxes, 3 or more a log file (truncated when the
// object is made; "c:/name" means the state folder).
class DebugMessage {
public:
    // `name` prefixes every message ("name: "); null for none.
    DebugMessage(const char* section, const char* iniFile, const char* modeKey, const char* pathKey,
                 const char* defaultPath, const char* name);
    ~DebugMessage();
    DebugMessage(const DebugMessage&) = delete;
    DebugMessage& operator=(const DebugMessage&) = delete;

    // The text as formatted, without a line end of its own.
    void write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void writeV(const char* format, va_list args);

    int mode() const { return m_mode; }
    // Writes are dropped while disabled; the mode and the log file stay.
    void setEnabled(bool enabled) { m_enabled = enabled; }

private:
    int m_mode = 0;
    std::FILE* m_log = nullptr; // open when m_mode >= 3
    bool m_enabled = true;
    std::string m_section;
    std::string m_iniFile;
    std::string m_modeKey;
    std::string m_pathKey;
    std::string m_defaultPath;
    std::string m_name;
};

namespace trace {

using OutputSink = void (*)(std::string_view text);

// Where "debugger output" goes; null restores standard error.
void setDebuggerOutput(OutputSink sink);
void debuggerOutput(std::string_view text);

// The configuration DbgInitialize read, for diagnostics and tests.
struct TraceConfig {
    bool initialised = false;
    std::string moduleName;
    uint32_t levels[5] = {}; // TIMING, TRACE, MEMORY, LOCKING, ERROR
    uint32_t timeout = 0xFFFFFFFF;
    std::string outputPath; // empty: debugger output; "-": standard output
};
TraceConfig traceConfig();

// Closes the trace output and forgets the configuration, as when the module unloads.
void resetModuleTrace();

} // namespace trace
