#pragma once

#include <QProxyStyle>

// The programs' application style: Qt's Fusion style behind a proxy, so that the look is the same
// on every desktop whatever style the desktop would choose.
class CorvaneWindowsProxyStyle : public QProxyStyle
{
public:
    // Without a base style Fusion is the base.
    explicit CorvaneWindowsProxyStyle(QStyle *baseStyle = nullptr);
};
