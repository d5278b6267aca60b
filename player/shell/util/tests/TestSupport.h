/*
 * Helpers shared by the util tests. ScopedEnv sets or removes an environment variable for one
 * scope and restores the earlier state when destroyed. readAll and writeAll move a whole file's
 * bytes, reporting failure as an empty array or false.
 */
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

// Sets (or with unset, removes) an environment variable and puts the old state back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_old(save(name)) {
        qputenv(name, value);
    }
    explicit ScopedEnv(const char* name) : m_name(name), m_old(save(name)) { qunsetenv(name); }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray save(const char* name) {
        // m_had is declared before m_old, so its default false is applied first and this
        // assignment is not overwritten. It tells an empty variable from an unset one, which
        // qgetenv alone cannot.
        m_had = qEnvironmentVariableIsSet(name);
        return qgetenv(name);
    }

    const char* m_name;
    bool m_had = false;
    QByteArray m_old;
};

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}
