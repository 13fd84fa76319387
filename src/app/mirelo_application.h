#pragma once

#include <QApplication>
#include <QString>

namespace mirelo {

// The application object: the application's name, style, font and style
// sheet, shared by the client and its window tests. No error travels through
// its event loop (Qt does not carry exceptions there): every command runs
// guarded (runGuarded), and the browse controller reports the errors of the
// answers it applies.
class MireloApplication : public QApplication
{
    Q_OBJECT
public:
    MireloApplication(int &argc, char **argv);
};

// The one style sheet of the window's plain controls.
QString mireloStyleSheet();

} // namespace mirelo
