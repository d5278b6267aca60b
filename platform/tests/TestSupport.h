#pragma once
// Helpers shared by the platform tests.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <ostream>

// Readable Qt values in GoogleTest messages (found by argument-dependent lookup).
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << '}';
}

namespace platform::test {

// Sets an environment variable (or removes it, given nullptr) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name) {
        remember();
        qputenv(name, value);
    }
    ScopedEnv(const char* name, std::nullptr_t) : m_name(name) {
        remember();
        qunsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void remember() {
        if (qEnvironmentVariableIsSet(m_name))
            m_old = qgetenv(m_name);
    }
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// The one application object of the test process (event loops, QProcess, local sockets).
inline QCoreApplication& testApp() {
    static int argc = 1;
    static char name[] = "tuvo_platform_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

} // namespace platform::test
