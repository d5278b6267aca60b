#pragma once
// Files on disk for the loader tests, and the diagnostic log redirected into the test folder.
#include "fcUtil.h"
#include "settings/store/fcVideoOption.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A file of size bytes that starts with head; the rest reads as zeros and takes no disk space.
inline bool sparseFile(const QString& path, const QByteArray& head, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(head) == head.size() && file.resize(size);
}

// Bytes this process has taken in through read() and its kin so far, from /proc/self/io.
inline qint64 bytesReadSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray first = io.readLine(); // "rchar: N"
    return first.startsWith("rchar:") ? first.mid(6).trimmed().toLongLong() : -1;
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A temporary folder with the log written into it; the log is on while the fixture lives.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_oldState = qgetenv("XDG_STATE_HOME");
        m_hadState = qEnvironmentVariableIsSet("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", m_dir.filePath(QStringLiteral("state")).toUtf8());
        LogEnabled = true;
    }
    void TearDown() override {
        LogEnabled = false;
        if (m_hadState)
            qputenv("XDG_STATE_HOME", m_oldState);
        else
            qunsetenv("XDG_STATE_HOME");
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString file(const QString& name, const QByteArray& bytes) const {
        const QString p = path(name);
        EXPECT_TRUE(writeFile(p, bytes)) << p.toStdString();
        return p;
    }
    QByteArray log() const {
        return readFile(m_dir.filePath(QStringLiteral("state/Tuvo_DVD/Tuvo_DVD.log")));
    }

    QTemporaryDir m_dir;
    TfcVideoOption m_options;

private:
    QByteArray m_oldState;
    bool m_hadState = false;
};
