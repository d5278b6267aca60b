/*
 * Implements DebugMessage. The constructor reads the mode from a section of the mapped INI file;
 * for mode 3 and above it opens a log file and falls back to message boxes (mode 2) when the file
 * cannot be opened. writeV formats the name prefix and the text into module-wide buffers. It then
 * sends the result to standard output, a message box or the log, depending on the mode.
 */
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/ShowMessage.h"
#include "trace/Trace.h"

#include <QFile>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

// The module's message buffer: the prefix half and the text half, shared by every write of the
// module and not locked, as designed; each write copies out before it sends.
char g_prefix[256];
char g_text[256];

// The console of the process; standard output needs no allocation, the flag is kept for
// diagnostics only.
std::atomic<bool> g_consoleAllocated{false};

// A null argument becomes an empty string, and longer text is cut to 99 characters.
std::string copy100(const char* text) {
    std::string s = text ? text : "";
    if (s.size() > 99)
        s.resize(99);
    return s;
}

// TracerPid in /proc/self/status is nonzero only while a tracer is attached. SIGTRAP is raised
// only in that case.
void breakIfDebugged() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0 && std::strtol(line.c_str() + 10, nullptr, 10) != 0)
            std::raise(SIGTRAP);
    }
}

} // namespace

DebugMessage::DebugMessage(const char* section, const char* iniFile, const char* modeKey,
                           const char* pathKey, const char* defaultPath, const char* name)
    : m_section(copy100(section)), m_iniFile(copy100(iniFile)), m_modeKey(copy100(modeKey)),
      m_pathKey(copy100(pathKey)), m_defaultPath(copy100(defaultPath)), m_name(copy100(name)) {
    const platform::IniFile ini(platform::mapDesignedPath(QString::fromStdString(m_iniFile)));
    const QString sectionName = QString::fromStdString(m_section);
    m_mode = ini.readInteger(sectionName, QString::fromStdString(m_modeKey), 0);
    if (m_mode != 0)
        g_consoleAllocated.store(true);
    if (m_mode > 2) {
        QString path = ini.readString(sectionName, QString::fromStdString(m_pathKey),
                                      QString::fromStdString(m_defaultPath));
        // The path is cut to 250 characters before "c:/" style names are mapped.
        path.truncate(250);
        const QString mapped = platform::mapDesignedPath(path);
        platform::ensureParentDir(mapped);
        m_log = std::fopen(QFile::encodeName(mapped).constData(), "wb");
        // If the log cannot be opened, the mode drops to 2 so messages appear as boxes instead of
        // being lost.
        if (!m_log)
            m_mode = 2;
    }
}

DebugMessage::~DebugMessage() {
    if (m_log)
        std::fclose(m_log);
}

void DebugMessage::write(const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeV(format, args);
    va_end(args);
}

void DebugMessage::writeV(const char* format, va_list args) {
    if (!m_enabled || m_mode <= 0)
        return;
    std::snprintf(g_prefix, sizeof g_prefix, "%s: ", m_name.c_str());
    // Both halves are cut to 255 bytes by snprintf. No line end is added, so callers put "\n" in
    // the format.
    std::vsnprintf(g_text, sizeof g_text, format, args);
    std::string message = std::string(g_prefix) + g_text;
    if (m_mode == 1) {
        std::fwrite(message.data(), 1, message.size(), stdout);
        std::fflush(stdout);
    } else if (m_mode == 2) {
        // Of the three buttons, only Abort has an effect: it breaks into the debugger, and only
        // when one is attached.
        message += "(Cancel = Debug)";
        const platform::MessageResult answer = platform::ShowMessage(
            QString::fromLocal8Bit(message), QString::fromStdString(m_section),
            platform::MessageButtons::AbortRetryIgnore);
        if (answer == platform::MessageResult::Abort)
            breakIfDebugged();
    } else if (m_log) {
        std::fwrite(message.data(), 1, message.size(), m_log);
        std::fflush(m_log);
    }
}
