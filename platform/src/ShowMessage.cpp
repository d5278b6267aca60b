#include "platform/ShowMessage.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstdio>
#include <utility>

namespace platform {
namespace {

QMutex g_hookMutex;
MessagePresenter g_captureHook; // guarded by g_hookMutex
MessagePresenter g_presenter;   // guarded by g_hookMutex
thread_local ThreadMessageRoute t_route;

void writeToStderr(const QString& text, const QString& caption) {
    const QByteArray line = (caption + QStringLiteral(": ") + text + u'\n').toLocal8Bit();
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
}

// The answer given when nobody can be asked: the box's accepting button. For Abort/Retry/Ignore
// that is Ignore, so a debug message in a process without a user never ends the process.
MessageResult unattendedAnswer(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
        return MessageResult::Ok;
    case MessageButtons::YesNo:
        return MessageResult::Yes;
    case MessageButtons::AbortRetryIgnore:
        return MessageResult::Ignore;
    }
    return MessageResult::Ok;
}

} // namespace

MessageResult ShowMessage(const QString& text, const QString& caption, MessageButtons buttons) {
    MessagePresenter show;
    {
        // Copied out so that a hook may itself show a message or replace the hooks.
        QMutexLocker lock(&g_hookMutex);
        show = g_captureHook ? g_captureHook : (t_route.post ? nullptr : g_presenter);
    }
    if (show)
        return show(text, caption, buttons);
    writeToStderr(text, caption);
    if (t_route.post)
        t_route.post(t_route.context, text, caption);
    return unattendedAnswer(buttons);
}

ScopedMessageRoute::ScopedMessageRoute(ThreadMessageRoute route) : m_previous(t_route) {
    t_route = route;
}

ScopedMessageRoute::~ScopedMessageRoute() {
    t_route = m_previous;
}

// The replaced function is destroyed after the lock is released.
void setMessagePresenter(MessagePresenter presenter) {
    QMutexLocker lock(&g_hookMutex);
    std::swap(g_presenter, presenter);
}

void setMessageCaptureHook(MessagePresenter hook) {
    QMutexLocker lock(&g_hookMutex);
    std::swap(g_captureHook, hook);
}

} // namespace platform
