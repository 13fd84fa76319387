/*
 * Puts message texts on screen through one shared hook, or through a modal box while that hook is
 * empty. Errors that leave a guarded handler end up in the error box, and each text is fitted by
 * show() before the hook or the box receives it, so a recording hook sees the fitted text.
 */
#include "app/message_boxes.h"

#include "cipher/exception.h"
#include "common/shown_text.h"

#include <exception>

namespace mirelo {

namespace {

MessageBoxHook &currentHook()
{
    static MessageBoxHook hook;
    return hook;
}

void show(MessageBoxRequest request)
{
    // Messages quote gateways, files and databases: shown as the text they read.
    request.text = ShownText::fit(request.text);
    if (const MessageBoxHook &hook = currentHook()) {
        hook(request);
        return;
    }
    QMessageBox box(request.icon, request.title, request.text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // texts come from files and servers: never markup
    box.exec();
}

} // namespace

MessageBoxHook setMessageBoxHook(MessageBoxHook hook)
{
    // A moved-from std::function holds an unspecified value, so the slot is assigned again at
    // once, before show() can test it.
    MessageBoxHook previous = std::move(currentHook());
    currentHook() = std::move(hook);
    return previous;
}

QString withFullStop(const QString &message)
{
    if (message.endsWith(QLatin1Char('.')))
        return message;
    return message + QLatin1Char('.');
}

void showErrorBox(const QString &message)
{
    show({QMessageBox::Critical, QString::fromLatin1(ApplicationTitle), withFullStop(message)});
}

void showMessageBox(const QString &text, const QString &caption)
{
    show({QMessageBox::NoIcon, caption, text});
}

void runGuarded(const std::function<void()> &handler)
{
    // Anything thrown that matches neither catch clause passes on to the caller.
    try {
        handler();
    } catch (const Exception &error) {
        showErrorBox(error.message());
    } catch (const std::exception &error) {
        showErrorBox(QString::fromUtf8(error.what()));
    }
}

} // namespace mirelo
