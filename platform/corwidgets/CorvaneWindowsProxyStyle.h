#pragma once

#include <QProxyStyle>

// The programs' application style: Qt's Fusion style behind a proxy, so that the look is the same
// on every desktop whatever style the desktop would choose. Buttons carry no theme icons: a desktop
// theme gives the standard buttons of message boxes and button boxes icons that no other button of
// the programs has.
class CorvaneWindowsProxyStyle : public QProxyStyle
{
public:
    // Without a base style Fusion is the base.
    explicit CorvaneWindowsProxyStyle(QStyle *baseStyle = nullptr);

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
        QStyleHintReturn *returnData = nullptr) const override;
};
