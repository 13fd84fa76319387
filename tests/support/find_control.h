#pragma once

// Finds a window's control by its Qt object name, the name the window
// definition gives it. A missing control ends the test with an exception
// that names it, instead of a null pointer.

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

namespace mirelo {

template <class Control>
Control *control(const QObject &window, const char *objectName)
{
    if (auto *found = window.findChild<Control *>(QString::fromLatin1(objectName)))
        return found;
    throw std::runtime_error(std::string("no control named ") + objectName + " of the expected type");
}

} // namespace mirelo
