#pragma once

class QWidget;

namespace mirelo {

// For start-up timing from outside the process: when the environment variable
// MIRELO_REPORT_SHOWN names a file, the moment the window is first exposed and
// painted is appended to it as one line "shown <ns>", the time on the
// monotonic clock (CLOCK_MONOTONIC) in nanoseconds. Without the variable this
// does nothing. Call it right after the window's show().
void reportShownWhenAsked(QWidget &window);

} // namespace mirelo
