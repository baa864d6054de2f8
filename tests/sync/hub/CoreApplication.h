#pragma once

#include <QCoreApplication>

namespace CorTest {

// The test program's Qt application object, made on first use on the calling (main) thread and kept
// for the program's life; a program that made its own (a widget test's QApplication) keeps that one.
inline QCoreApplication &CoreApplication()
{
    static int argc = 1;
    static char name[] = "corsync-tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *application =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *application;
}

} // namespace CorTest
