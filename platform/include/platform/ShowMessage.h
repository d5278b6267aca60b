#pragma once
// Message boxes with the system's fixed texts. A GUI process installs a presenter
// (QMessageBox); tests install a capture hook; without either the text goes to stderr.
#include <QString>
#include <functional>

namespace platform {

enum class MessageButtons { Ok, OkCancel, YesNo, AbortRetryIgnore };
enum class MessageResult { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

using MessagePresenter =
    std::function<MessageResult(const QString& text, const QString& caption, MessageButtons)>;

MessageResult ShowMessage(const QString& text, const QString& caption = QStringLiteral("Tuvo_DVD"),
                          MessageButtons buttons = MessageButtons::Ok);

void setMessagePresenter(MessagePresenter presenter); // the GUI's box; empty to remove
// A capture hook takes precedence over the presenter; it returns the answer to give.
void setMessageCaptureHook(MessagePresenter hook);

// Where a message shown on this thread goes instead of the presenter (the capture hook still
// comes first): a filter's host routes the messages of its streaming and construction calls
// to the element they concern. The text also goes to stderr.
struct ThreadMessageRoute {
    void (*post)(void* context, const QString& text, const QString& caption) = nullptr;
    void* context = nullptr;
};
// Sets the route of the calling thread for the scope of the object; scopes nest.
class ScopedMessageRoute {
public:
    explicit ScopedMessageRoute(ThreadMessageRoute route);
    ~ScopedMessageRoute();
    ScopedMessageRoute(const ScopedMessageRoute&) = delete;
    ScopedMessageRoute& operator=(const ScopedMessageRoute&) = delete;

private:
    ThreadMessageRoute m_previous;
};

} // namespace platform
