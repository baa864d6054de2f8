#include "platform/corwidgets/CorvaneWindowsProxyStyle.h"

#include <QStyleFactory>

CorvaneWindowsProxyStyle::CorvaneWindowsProxyStyle(QStyle *baseStyle)
    : QProxyStyle(baseStyle ? baseStyle : QStyleFactory::create(QStringLiteral("Fusion")))
{ }
