#pragma once

#include "platform/corsys/TString.h"
#include "platform/corui/BalloonTipWidget.h"

#include <vector>

class QLabel;
class QVBoxLayout;

// The balloon that names data sources newly taken on by this computer: a heading and one line per
// name. The names come from the hosted service, so they are shown as plain text, never as markup.
class BalloonTipBox : public BalloonTipWidget
{
    Q_OBJECT

public:
    explicit BalloonTipBox(QWidget *parent = nullptr);
    ~BalloonTipBox() override;

    // One line per name, in the order given; replaces the lines of an earlier call.
    void SetText(const std::vector<TString> &names);
    // The heading says whether these are the first data sources of this computer; the balloon is
    // shown with its top-left corner at the position.
    void ShowMessage(bool firstTime, const QPoint &position);

    QLabel *GetHeading() const { return m_heading; }
    const std::vector<QLabel *> &GetLines() const { return m_lines; }

private:
    QLabel *m_heading = nullptr;
    QVBoxLayout *m_lineLayout = nullptr;
    std::vector<QLabel *> m_lines;
};
