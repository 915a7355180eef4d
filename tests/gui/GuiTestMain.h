// The entry point of a window test program: the wizard's own application object (with its
// failure handling), then each test class in turn.
#pragma once

#include <QtTest/QTest>

#include "wizard/qt/WizardApplication.h"

template <typename... Tests>
int RunWindowTests(int argc, char** argv) {
    TWizardApplication application(argc, argv);
    int failures = 0;
    auto run = [&](auto test) { failures += QTest::qExec(&test, argc, argv); };
    (run(Tests()), ...);
    return failures == 0 ? 0 : 1;
}
