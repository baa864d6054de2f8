#pragma once

#include <QCoreApplication>

namespace CorTest {

// The test program's Qt application object, made on the calling (main) thread when none exists;
// a program that made its own (a widget test's QApplication) keeps that one. Asked again after a
// test deleted it in favour of its own, it makes a new one.
inline QCoreApplication &CoreApplication()
{
    static int argc = 1;
    static char name[] = "corsync-tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

} // namespace CorTest
