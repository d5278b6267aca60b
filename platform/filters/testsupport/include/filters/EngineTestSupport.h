#pragma once
// What the filter modules' tests share: the messages a filter shows, and the engine folder it
// binds its engine from.
#include "platform/ShowMessage.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace filters::test {

struct Message {
    QString text;
    QString caption;
    bool operator==(const Message&) const = default;
};

// Records every message shown while it lives.
class MessageCapture {
public:
    MessageCapture() {
        platform::setMessageCaptureHook(
            [this](const QString& text, const QString& caption, platform::MessageButtons) {
                messages.push_back({text, caption});
                return platform::MessageResult::Ok;
            });
    }
    ~MessageCapture() { platform::setMessageCaptureHook({}); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    std::vector<Message> messages;
};

// Points TUVO_ENGINE_DIR at `dir` while it lives.
class EngineDir {
public:
    explicit EngineDir(const QString& dir) : m_old(qgetenv("TUVO_ENGINE_DIR")) {
        qputenv("TUVO_ENGINE_DIR", dir.toLocal8Bit());
    }
    ~EngineDir() { qputenv("TUVO_ENGINE_DIR", m_old); }
    EngineDir(const EngineDir&) = delete;
    EngineDir& operator=(const EngineDir&) = delete;

private:
    QByteArray m_old;
};

} // namespace filters::test
