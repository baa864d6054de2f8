/*
 * Shows the real failure box of a declined elevated restart on the display, captures it and closes
 * it through a watcher.
 */
#include "platform/corcore/LookupTStr.h"
#include "platform/os/ProcessApi.h"
#include "tray/shell/TSingleApplication.h"

#include "tests/support/DisplayFixture.h"
#include "tests/support/ModalBoxWatcher.h"
#include "tests/support/Screenshots.h"
#include "tests/tray/shell/RestartTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

using namespace VizoRuze;

namespace {

// The restart's own single-instance application on the display: the real box is shown there.
class TrayRestartBox : public CorTest::InProcessRestartFixture
{
protected:
    // This function hides the one of the base class, so it has to call it itself before the
    // display settings are applied.
    static void SetUpTestSuite()
    {
        CorTest::InProcessRestartFixture::SetUpTestSuite();
        CorTest::DisplayFixture::Load().Apply();
    }
};

} // namespace

TEST_F(TrayRestartBox, ADeclinedElevatedStartShowsTheCriticalBoxOnTheDisplay)
{
    Os::SetElevationDeclinedForTesting(true);
    StartApplication({u"-DURL=x"});
    bool screenshotTaken = false;
    QString shownText;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    // The watcher must exist before RestartElevated, which does not return while its box is open.
    // It copies text and icon and takes the picture before the click, since the box is gone
    // afterwards.
    CorTest::ModalBoxWatcher watcher([&](QMessageBox *box) {
        shownText = box->text();
        shownIcon = box->icon();
        screenshotTaken = CorTest::SaveWindowScreenshot(box, QStringLiteral("failed-elevated-restart"));
        if (QAbstractButton *ok = box->button(QMessageBox::Ok))
            ok->click();
    });
    application->RestartElevated(true);
    EXPECT_TRUE(screenshotTaken);
    EXPECT_EQ(LookupTStr(676888896).toQString(), shownText);
    EXPECT_EQ(QMessageBox::Critical, shownIcon);
    // A declined start leaves no restart pending, so the application can go on and try again.
    EXPECT_FALSE(application->IsRestarting());
}
