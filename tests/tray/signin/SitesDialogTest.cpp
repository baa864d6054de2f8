/*
 * Tests the dialog for choosing a site. The table checks the order of the rows and which one
 * starts out chosen: the first site with an empty address goes on top, the others follow by name,
 * and a preselected name that matches nothing falls back to the top row. The remaining tests run
 * the dialog modally and read the results after it closes. As exec() blocks, each of them queues
 * its click or signal on a timer beforehand.
 */
#include "tray/signin/DataSyncServerSitesDialog.h"

#include "platform/corcore/LookupTStr.h"
#include "platform/corwidgets/CorvaneWindowsProxyStyle.h"
#include "sync/remote/Site.h"

#include "tests/support/Screenshots.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Sites = DataSyncServerSitesDialog::SiteList;

// Each pair holds the site's address first and its name second; an empty address marks the default
// site.
Sites MakeSites(const std::vector<std::pair<const char16_t *, const char16_t *>> &pairs)
{
    Sites sites;
    for (const auto &pair : pairs)
        sites.emplace_back(TString(pair.first), TString(pair.second));
    return sites;
}

// Reads the names from top to bottom as displayed, so comparing with a vector also checks the
// sorting.
std::vector<std::string> Rows(const DataSyncServerSitesDialog &dialog)
{
    std::vector<std::string> rows;
    for (int row = 0; row < dialog.GetSiteList()->count(); ++row)
        rows.push_back(dialog.GetSiteList()->item(row)->text().toStdString());
    return rows;
}

// One row of the table: the sites in the order they are handed over and the name to preselect,
// then the expected rows and the expected current one.
struct FillCase
{
    const char *name;
    Sites sites;
    QString preselected;
    std::vector<std::string> rows;
    std::string current;
};

// Lets googletest print a failing row by its name instead of its bytes.
void PrintTo(const FillCase &row, std::ostream *out)
{
    *out << row.name;
}

class SitesDialogFill : public ::testing::TestWithParam<FillCase>
{ };

TEST_P(SitesDialogFill, TheDefaultSiteHeadsTheSortedListAndThePreselectionFollowsTheRules)
{
    const FillCase &row = GetParam();
    DataSyncServerSitesDialog dialog(nullptr, row.sites, row.preselected);
    EXPECT_EQ(Rows(dialog), row.rows);
    ASSERT_NE(dialog.GetSiteList()->currentItem(), nullptr);
    EXPECT_EQ(dialog.GetSiteList()->currentItem()->text().toStdString(), row.current);
    // In a Qt list the current item and the selected one are separate notions, so both are
    // checked.
    EXPECT_TRUE(dialog.GetSiteList()->currentItem()->isSelected());
}

// With two empty addresses only the first is treated as the default: "Main" stays on top, while
// "Another" is sorted together with "Beta". Without any empty address, as with "Zulu" and "Alpha",
// the list is purely sorted and its first row is chosen.
INSTANTIATE_TEST_SUITE_P(Table, SitesDialogFill,
    ::testing::Values(FillCase{"DefaultSiteFirstAndChosenWithoutMatch",
                          MakeSites({{u"m", u"Marketing"}, {u"", u"Zeta Home"}, {u"f", u"Finance"}}), QString(),
                          {"Zeta Home", "Finance", "Marketing"}, "Zeta Home"},
        FillCase{"ExactNameMatch", MakeSites({{u"m", u"Marketing"}, {u"", u"Home"}, {u"f", u"Finance"}}),
            QStringLiteral("Finance"), {"Home", "Finance", "Marketing"}, "Finance"},
        FillCase{"MatchIsCaseSensitiveAndUntrimmed", MakeSites({{u"m", u"Marketing"}, {u"f", u"Finance"}}),
            QStringLiteral("finance "), {"Finance", "Marketing"}, "Finance"},
        FillCase{"NoDefaultAndNoMatchTakesTheFirstSortedRow", MakeSites({{u"z", u"Zulu"}, {u"a", u"Alpha"}}),
            QStringLiteral("Nowhere"), {"Alpha", "Zulu"}, "Alpha"},
        FillCase{"ASecondEmptyUriIsSortedAsAnySite", MakeSites({{u"", u"Main"}, {u"b", u"Beta"}, {u"", u"Another"}}),
            QString(), {"Main", "Another", "Beta"}, "Main"},
        FillCase{"DuplicateNamesKeepBothAndTheFirstMatchWins",
            MakeSites({{u"x", u"Same"}, {u"y", u"Same"}, {u"z", u"Other"}}), QStringLiteral("Same"),
            {"Other", "Same", "Same"}, "Same"}),
    [](const ::testing::TestParamInfo<FillCase> &info) { return std::string(info.param.name); });

TEST(SitesDialog, OkPicksTheCurrentSiteAndTheDefaultSiteHasAnEmptyUri)
{
    DataSyncServerSitesDialog dialog(nullptr, MakeSites({{u"m", u"Marketing"}, {u"", u"Home"}}), QString());
    EXPECT_EQ(dialog.windowTitle().toStdString(), LookupTStr(339078301).toUtf8());
    // Queued before exec(), which runs the event loop in which the timer fires. With the dialog as
    // context, the call is dropped if the dialog is gone.
    QTimer::singleShot(0, &dialog, [&dialog] {
        CorTest::SaveWindowScreenshot(&dialog, QStringLiteral("sites-dialog"));
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    // An accepted choice can have an empty address, so callers must tell it from a cancelled
    // dialog by the result code or by the name.
    EXPECT_TRUE(dialog.GetSiteUri().isEmpty());
    EXPECT_EQ(dialog.GetSiteName(), TString(u"Home"));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the dialog cannot be resized";
}

// Uses the constructor that takes a shared site collection. One dialog is accepted by a double
// click, the other rejected.
TEST(SitesDialog, ADoubleClickedSiteIsChosenAndCancelLeavesBothResultsEmpty)
{
    auto collection = std::make_shared<VizoRuze::SiteCollection>();
    collection->Add(std::make_shared<VizoRuze::Site>(TString(u"fin"), TString(u"Finance")));
    collection->Add(std::make_shared<VizoRuze::Site>(TString(u"mkt"), TString(u"Marketing")));
    DataSyncServerSitesDialog picked(nullptr, collection, QString());
    // Row 1 is "Marketing", sorted after "Finance". It is not the row chosen at the start, so the
    // result must come from the clicked item.
    QTimer::singleShot(
        0, &picked, [&picked] { Q_EMIT picked.GetSiteList()->itemDoubleClicked(picked.GetSiteList()->item(1)); });
    ASSERT_EQ(picked.exec(), QDialog::Accepted);
    EXPECT_EQ(picked.GetSiteUri(), TString(u"mkt"));
    EXPECT_EQ(picked.GetSiteName(), TString(u"Marketing"));

    // "Finance" is preselected here, yet both results must stay empty: they are filled on
    // acceptance, not when a row becomes current.
    DataSyncServerSitesDialog cancelled(nullptr, collection, QStringLiteral("Finance"));
    QTimer::singleShot(0, &cancelled, [&cancelled] { cancelled.reject(); });
    EXPECT_EQ(cancelled.exec(), QDialog::Rejected);
    EXPECT_TRUE(cancelled.GetSiteUri().isEmpty());
    EXPECT_TRUE(cancelled.GetSiteName().isEmpty());
}

TEST(SitesDialog, UnderTheProgramsStyleItsButtonsCarryNoThemeIconsAsTheOtherWindowsDo)
{
    // The name is kept rather than the pointer, because QApplication deletes the old style when a
    // new one is set.
    const QString testStyle = QApplication::style()->objectName();
    QApplication::setStyle(new CorvaneWindowsProxyStyle());
    {
        // Lives in an inner block, so the dialog is destroyed before the application's style is
        // changed back.
        DataSyncServerSitesDialog dialog(nullptr, MakeSites({{u"m", u"Marketing"}, {u"", u"Home"}}), QString());
        std::vector<std::string> buttonsWithIcons;
        QTimer::singleShot(0, &dialog, [&dialog, &buttonsWithIcons] {
            CorTest::SaveWindowScreenshot(&dialog, QStringLiteral("sites-dialog-buttons"));
            for (QAbstractButton *button : dialog.findChild<QDialogButtonBox *>()->buttons()) {
                if (!button->icon().isNull())
                    buttonsWithIcons.push_back(button->text().toStdString());
            }
            dialog.reject();
        });
        dialog.exec();
        // front() is evaluated only when the check fails, and then the vector has at least one
        // entry.
        EXPECT_TRUE(buttonsWithIcons.empty()) << "with an icon: " << buttonsWithIcons.front();
    }
    // Creates the former style anew from its name, so that later tests in the process run under
    // it.
    QApplication::setStyle(testStyle);
}

} // namespace
