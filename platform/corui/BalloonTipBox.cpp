/*
 * Builds the contents of the balloon: a bold heading above a column of name lines, all of one
 * fixed width. SetText fills the column, and ShowMessage then picks the heading and leaves the
 * showing to the base class's fade. The labels are children of the balloon, so m_lines only points
 * at them.
 */
#include "platform/corui/BalloonTipBox.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

const char kFirstTimeHeading[] = "Refreshed from this computer:";
const char kLaterHeading[] = "Also refreshed from this computer:";
constexpr int kMaxLineWidth = 320;
constexpr int kMargin = 12;

} // namespace

BalloonTipBox::BalloonTipBox(QWidget *parent) : BalloonTipWidget(parent)
{
    setObjectName(QStringLiteral("BalloonTipBox"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, 10, kMargin, 10);
    layout->setSpacing(6);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setText(QString::fromLatin1(kLaterHeading));
    // Lines of one fixed width keep the size hint the same before and after the heading is set, so
    // the place computed for the hint is where the balloon ends up.
    m_heading->setFixedWidth(kMaxLineWidth);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    layout->addWidget(m_heading);
    m_lineLayout = new QVBoxLayout();
    m_lineLayout->setSpacing(2);
    layout->addLayout(m_lineLayout);
}

BalloonTipBox::~BalloonTipBox() = default;

void BalloonTipBox::SetText(const std::vector<TString> &names)
{
    // Deleting a label also takes it out of m_lineLayout, so only the stale pointers in m_lines
    // are left to clear.
    for (QLabel *line : m_lines)
        delete line;
    m_lines.clear();
    for (const TString &name : names) {
        auto *line = new QLabel(this);
        line->setTextFormat(Qt::PlainText);
        line->setFixedWidth(kMaxLineWidth);
        // A name wider than 320 pixels is cut at its right end and closed with an ellipsis,
        // because the label cannot grow.
        line->setText(line->fontMetrics().elidedText(name.toQString(), Qt::ElideRight, kMaxLineWidth));
        m_lineLayout->addWidget(line);
        m_lines.push_back(line);
    }
    adjustSize();
}

void BalloonTipBox::ShowMessage(bool firstTime, const QPoint &position)
{
    m_heading->setText(QString::fromLatin1(firstTime ? kFirstTimeHeading : kLaterHeading));
    adjustSize();
    FadeInToShow(position);
}
