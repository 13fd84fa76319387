#pragma once

// The application's message boxes. Every box goes through one replaceable
// hook so that tests can record what would have been shown.

#include <QMessageBox>
#include <QString>
#include <functional>

namespace mirelo {

inline const char *const ApplicationTitle = "Mirelo2011";

struct MessageBoxRequest
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
};

using MessageBoxHook = std::function<void(const MessageBoxRequest &)>;

// An empty hook restores the real, modal boxes. Returns the previous hook.
MessageBoxHook setMessageBoxHook(MessageBoxHook hook);

// The error box: error icon, the application title, the text ending in a full stop.
void showErrorBox(const QString &message);
QString withFullStop(const QString &message);

// A plain modal box with one OK button.
void showMessageBox(const QString &text, const QString &caption = QString(ApplicationTitle));

// Runs an event handler's body; an error escaping it ends the handler and is
// shown in the error box, after which the application goes on.
void runGuarded(const std::function<void()> &handler);

} // namespace mirelo
