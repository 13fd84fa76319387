#pragma once

#include <QApplication>
#include <QString>

// The application object: the application's name, style, font and style
// sheet, shared by the client and its window tests. An error that escapes an
// event handler is shown in the error box and the application goes on,
// instead of ending the process.
class MireloApplication : public QApplication
{
    Q_OBJECT
public:
    MireloApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The one style sheet of the window's plain controls.
QString mireloStyleSheet();
