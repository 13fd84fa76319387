#include "message_boxes.h"

#include "exception.h"

#include <exception>

namespace {

MessageBoxHook &currentHook()
{
    static MessageBoxHook hook;
    return hook;
}

void show(const MessageBoxRequest &request)
{
    if (const MessageBoxHook &hook = currentHook()) {
        hook(request);
        return;
    }
    QMessageBox box(request.icon, request.title, request.text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // texts come from files and servers: never markup
    box.exec();
}

} // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    MessageBoxHook previous = std::move(currentHook());
    currentHook() = std::move(hook);
    return previous;
}

QString WithFullStop(const QString &message)
{
    if (message.endsWith(QLatin1Char('.')))
        return message;
    return message + QLatin1Char('.');
}

void ShowErrorBox(const QString &message)
{
    show({QMessageBox::Critical, QString::fromLatin1(ApplicationTitle), WithFullStop(message)});
}

void ShowMessageBox(const QString &text, const QString &caption)
{
    show({QMessageBox::NoIcon, caption, text});
}

void RunGuarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Exception &error) {
        ShowErrorBox(error.message());
    } catch (const std::exception &error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
    }
}
