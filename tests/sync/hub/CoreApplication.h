#pragma once

#include <QCoreApplication>

namespace CorTest {

// The test program's Qt application object, made on first use on the calling (main) thread and kept
// for the program's life.
inline QCoreApplication &CoreApplication()
{
    static int argc = 1;
    static char name[] = "corsync-tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *application = new QCoreApplication(argc, argv);
    return *application;
}

} // namespace CorTest
