#pragma once

// Work that a window's first paint does not need runs right after it: once
// the window's first exposure has been painted (the paint happens while the
// exposure is handled), from the event loop, before any later event.

#include <functional>

class QObject;
class QWidget;

namespace mirelo {

// Runs step once, after window's first painted exposure. Nothing runs when
// context is destroyed before; window must be shown after this call.
void runAfterFirstPaint(QWidget &window, QObject *context, std::function<void()> step);

} // namespace mirelo
