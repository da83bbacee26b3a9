#pragma once

#include "GuardedApplication.h"

#include <QTest>

// QTEST_MAIN for window tests, on the program's own application object, so that
// an error escaping a window's handler is reported as the program reports it.
#define CORVANE_GUARDED_TEST_MAIN(TestObject)                                                                   \
    int main(int argc, char *argv[])                                                                           \
    {                                                                                                          \
        GuardedApplication app(argc, argv);                                                                    \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                               \
        TestObject test;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                             \
        return QTest::qExec(&test, argc, argv);                                                                \
    }
