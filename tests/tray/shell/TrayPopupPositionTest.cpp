#include "tray/shell/TrayPopupPosition.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A 1280 x 800 screen, task bars 40 pixels thick; the icon is 24 x 24.
Os::AppBarData MakeTaskBar(uint32_t edge, Os::Rect rect)
{
    Os::AppBarData taskBar;
    taskBar.edge = edge;
    taskBar.rect = rect;
    return taskBar;
}

const Os::AppBarData kBottomBar = MakeTaskBar(Os::kAbeBottom, {0, 760, 1280, 800});
const Os::AppBarData kTopBar = MakeTaskBar(Os::kAbeTop, {0, 0, 1280, 40});
const Os::AppBarData kLeftBar = MakeTaskBar(Os::kAbeLeft, {0, 0, 40, 800});
const Os::AppBarData kRightBar = MakeTaskBar(Os::kAbeRight, {1240, 0, 1280, 800});

struct PopupCase
{
    const char *name;
    Os::AppBarData taskBar;
    QRect icon;
    QSize popup;
    int alignment;
    QPoint expected;
};

class TrayPopupPosition : public ::testing::TestWithParam<PopupCase>
{ };

TEST_P(TrayPopupPosition, PlacesThePopupNextToTheTaskBar)
{
    const PopupCase &testCase = GetParam();
    EXPECT_EQ(VizoRuze::ComputeTrayPopupPosition(testCase.popup, testCase.alignment, testCase.taskBar, testCase.icon),
        testCase.expected);
}

// Bottom and top: x from the anchor, y beside the bar. Left and right: y from the anchor, x beside.
const PopupCase kPopupCases[] = {
    // Alignment 0 anchors at the bar's far corner (right − 10, bottom − 10).
    {"bottom_0", kBottomBar, QRect(1200, 768, 24, 24), QSize(300, 200), 0, QPoint(970, 550)},
    {"bottom_1", kBottomBar, QRect(1200, 768, 24, 24), QSize(300, 200), 1, QPoint(900, 550)},
    {"bottom_2", kBottomBar, QRect(1000, 768, 24, 24), QSize(300, 200), 2, QPoint(850, 550)},
    // The right edge on the icon's right edge, the bottom 10 pixels above the bar's top.
    {"bottom_3", kBottomBar, QRect(1200, 768, 24, 24), QSize(300, 200), 3, QPoint(924, 550)},
    // Moved left when the right edge would pass the bar's right end.
    {"bottom_2_past_the_end", kBottomBar, QRect(1250, 768, 24, 24), QSize(300, 200), 2, QPoint(980, 550)},
    {"bottom_3_odd_width", kBottomBar, QRect(1200, 768, 24, 24), QSize(301, 201), 3, QPoint(923, 549)},
    {"top_0", kTopBar, QRect(1200, 8, 24, 24), QSize(300, 200), 0, QPoint(970, 50)},
    {"top_1", kTopBar, QRect(1200, 8, 24, 24), QSize(300, 200), 1, QPoint(900, 50)},
    {"top_2", kTopBar, QRect(1000, 8, 24, 24), QSize(300, 200), 2, QPoint(850, 50)},
    {"top_3", kTopBar, QRect(1200, 8, 24, 24), QSize(300, 200), 3, QPoint(924, 50)},
    {"left_0", kLeftBar, QRect(8, 700, 24, 24), QSize(300, 200), 0, QPoint(50, 590)},
    {"left_1", kLeftBar, QRect(8, 700, 24, 24), QSize(300, 200), 1, QPoint(50, 500)},
    {"left_2", kLeftBar, QRect(8, 700, 24, 24), QSize(300, 200), 2, QPoint(50, 600)},
    // The bottom edge meets the icon's.
    {"left_3", kLeftBar, QRect(8, 700, 24, 24), QSize(300, 200), 3, QPoint(50, 524)},
    // Moved up when the bottom would pass the bar's bottom end.
    {"left_2_past_the_end", kLeftBar, QRect(8, 760, 24, 24), QSize(300, 201), 2, QPoint(50, 599)},
    {"right_0", kRightBar, QRect(1248, 700, 24, 24), QSize(300, 200), 0, QPoint(930, 590)},
    {"right_1", kRightBar, QRect(1248, 700, 24, 24), QSize(300, 200), 1, QPoint(930, 500)},
    {"right_2", kRightBar, QRect(1248, 700, 24, 24), QSize(300, 200), 2, QPoint(930, 600)},
    {"right_3", kRightBar, QRect(1248, 700, 24, 24), QSize(300, 200), 3, QPoint(930, 524)},
    // An edge the system does not name is taken as the bottom.
    {"unknown_edge_as_bottom", MakeTaskBar(7, {0, 760, 1280, 800}), QRect(1200, 768, 24, 24), QSize(300, 200), 3,
        QPoint(924, 550)},
};

INSTANTIATE_TEST_SUITE_P(EdgesAndAlignments, TrayPopupPosition, ::testing::ValuesIn(kPopupCases),
    [](const ::testing::TestParamInfo<PopupCase> &info) { return std::string(info.param.name); });

TEST(TrayPopupPositionTaskBar, TheSystemsTaskBarIsTakenWhenItReportsOne)
{
    Os::SetTaskBarSourceForTesting([] { return std::optional<Os::AppBarData>(kLeftBar); });
    const Os::AppBarData taskBar = VizoRuze::GetTaskBar();
    Os::SetTaskBarSourceForTesting(Os::TaskBarSource());
    EXPECT_EQ(taskBar.edge, static_cast<uint32_t>(Os::kAbeLeft));
    EXPECT_EQ(taskBar.rect.right, 40);
    EXPECT_EQ(taskBar.rect.bottom, 800);
}

// Without a Windows task bar (the desktop's panel is none), the panel comes from the screen: the
// strip its work area leaves out, else the strip from the icon's nearest screen edge to the icon.
TEST(TrayPopupPositionTaskBar, WithoutOneThePanelIsWhatTheWorkAreaLeavesOutOrWhereTheIconSits)
{
    struct Case
    {
        const char *name;
        QRect workArea;
        QRect icon;
        uint32_t edge;
        Os::Rect rect;
    };
    const QRect screen(0, 0, 1280, 800);
    const Case cases[] = {
        {"strut at the bottom", QRect(0, 0, 1280, 768), QRect(1248, 768, 32, 32), Os::kAbeBottom, {0, 768, 1280, 800}},
        {"strut at the top", QRect(0, 24, 1280, 776), QRect(), Os::kAbeTop, {0, 0, 1280, 24}},
        {"strut on the left", QRect(48, 0, 1232, 800), QRect(), Os::kAbeLeft, {0, 0, 48, 800}},
        {"strut on the right", QRect(0, 0, 1232, 800), QRect(), Os::kAbeRight, {1232, 0, 1280, 800}},
        {"no strut, icon at the bottom", screen, QRect(1248, 768, 32, 32), Os::kAbeBottom, {0, 768, 1280, 800}},
        {"no strut, icon at the top", screen, QRect(1200, 0, 24, 24), Os::kAbeTop, {0, 0, 1280, 24}},
        {"no strut, icon on the right", screen, QRect(1256, 300, 24, 24), Os::kAbeRight, {1256, 0, 1280, 800}},
        {"nothing known", screen, QRect(), Os::kAbeBottom, {0, 800, 1280, 800}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const Os::AppBarData taskBar = VizoRuze::TaskBarOfScreen(screen, testCase.workArea, testCase.icon);
        EXPECT_EQ(taskBar.edge, testCase.edge);
        EXPECT_EQ(taskBar.rect.left, testCase.rect.left);
        EXPECT_EQ(taskBar.rect.top, testCase.rect.top);
        EXPECT_EQ(taskBar.rect.right, testCase.rect.right);
        EXPECT_EQ(taskBar.rect.bottom, testCase.rect.bottom);
    }
    // The list window of 440 x 245 centred on the bottom icon: above the panel, beside the icon.
    const Os::AppBarData panel = VizoRuze::TaskBarOfScreen(screen, screen, QRect(1248, 768, 32, 32));
    const QPoint position = VizoRuze::ComputeTrayPopupPosition(QSize(440, 245), 2, panel, QRect(1248, 768, 32, 32));
    EXPECT_EQ(position, QPoint(840, 800 - 32 - 245 - 10));
}

} // namespace
