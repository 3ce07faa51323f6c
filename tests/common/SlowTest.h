// Test functions that take seconds run in a ctest entry of their own, labelled `slow`
// (approxia_add_slow_part in tests/CMakeLists.txt); the test's own entry skips them, so
// that `ctest -LE slow` is a quick loop. Run by hand, a test runs them all.
#pragma once

#include <QtTest>

#define APPROXIA_SLOW_TEST()                                                                   \
    do {                                                                                       \
        if (qEnvironmentVariableIsSet("APPROXIA_SKIP_SLOW"))                                   \
            QSKIP("slow: ctest -L slow runs it");                                              \
    } while (false)
