#pragma once

// The tests' one wait for an event: QTest::qWaitFor (events and deferred
// deletes run between looks) with a bound that only ends a failing test, wide
// enough for the sanitizer builds on a loaded machine.

#include <QtCore/qtestsupport_core.h>
#include <utility>

namespace mirelo {

namespace testsupport {

template <typename Done>
bool waitUntil(Done done, int timeoutMs = 30000)
{
    return QTest::qWaitFor(std::move(done), timeoutMs);
}

} // namespace testsupport

} // namespace mirelo
