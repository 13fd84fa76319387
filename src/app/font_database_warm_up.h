#pragma once

// FontDatabaseWarmUp: fills Qt's font database on a thread of its own while
// the GUI thread makes the window. Reading the system's font configuration
// and font list is the longest single step before the first text is
// measured; the GUI thread otherwise does it when it meets that text. Qt's
// font database takes its own lock, so the GUI thread's first use simply
// waits for whatever part is still under way. Made after the application
// object, ended (joined) before it.

#include <thread>

namespace mirelo {

class FontDatabaseWarmUp
{
public:
    FontDatabaseWarmUp();
    ~FontDatabaseWarmUp();
    FontDatabaseWarmUp(const FontDatabaseWarmUp &) = delete;
    FontDatabaseWarmUp &operator=(const FontDatabaseWarmUp &) = delete;

private:
    std::thread m_thread;
};

} // namespace mirelo
