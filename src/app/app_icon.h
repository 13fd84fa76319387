#pragma once

#include <QIcon>

// The application's main icon (window, taskbar and tray), drawn at start-up.
QIcon ApplicationIcon();
