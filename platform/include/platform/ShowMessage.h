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

} // namespace platform
