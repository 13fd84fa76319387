#pragma once

// The tests' one wait for an event: QTest::qWaitFor (events and deferred
// deletes run between looks) with a bound that only ends a failing test, wide
// enough for the sanitizer builds on a loaded machine.
//
// Qt's own QTest try-macros only `return` on a timeout, which googletest counts as a
// pass; ASSERT_EVENTUALLY* record a fatal failure with the last value seen.

#include "qt_printers.h"

#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>
#include <utility>

namespace mirelo {

namespace testsupport {

inline constexpr int DefaultWaitMs = 30000;

template <typename Done>
bool waitUntil(Done done, int timeoutMs = DefaultWaitMs)
{
    return QTest::qWaitFor(std::move(done), timeoutMs);
}

} // namespace testsupport

} // namespace mirelo

// Waits until `condition` holds; fails the test (fatally) when it does not
// within timeoutMs.
#define ASSERT_EVENTUALLY_WITH_TIMEOUT(condition, timeoutMs)                                       \
    do {                                                                                           \
        if (!::mirelo::testsupport::waitUntil([&] { return static_cast<bool>(condition); },       \
                                              (timeoutMs)))                                        \
            GTEST_FAIL() << "still false after " << (timeoutMs) << " ms: " #condition;             \
    } while (false)

#define ASSERT_EVENTUALLY(condition)                                                               \
    ASSERT_EVENTUALLY_WITH_TIMEOUT(condition, ::mirelo::testsupport::DefaultWaitMs)

// Waits until `actual == expected`; fails the test (fatally) with the last
// value of `actual` when it does not within timeoutMs.
#define ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(actual, expected, timeoutMs)                             \
    do {                                                                                           \
        if (!::mirelo::testsupport::waitUntil([&] { return (actual) == (expected); },             \
                                              (timeoutMs)))                                        \
            GTEST_FAIL() << #actual " == " #expected " still false after " << (timeoutMs)          \
                         << " ms; last value: " << ::testing::PrintToString(actual)                \
                         << ", expected: " << ::testing::PrintToString(expected);                  \
    } while (false)

#define ASSERT_EVENTUALLY_EQ(actual, expected)                                                     \
    ASSERT_EVENTUALLY_EQ_WITH_TIMEOUT(actual, expected, ::mirelo::testsupport::DefaultWaitMs)
