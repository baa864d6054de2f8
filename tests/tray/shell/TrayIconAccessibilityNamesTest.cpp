/*
 * Checks how a setting from the environment is turned into a way of naming widgets, and what each
 * way writes to them. The choice is first tested as a plain function from text to naming, then the
 * direct namings are applied to single widgets. Unique names work differently: they are given by
 * an update handler that Qt holds for the whole process, so the last test depends on the order of
 * its steps and on nothing having installed a handler before it.
 */
#include "tests/support/TempDir.h"

#include "tray/shell/AccessibilityNames.h"

#include <QAccessible>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using VizoRuze::AccessibilityNaming;

TEST(TrayIconAccessibilityNames, TheVariableChoosesTheNamingInAnyCaseAndAnythingElseNone)
{
    // Each naming has a word and a digit. The whole value must match apart from case, so a leading
    // space or an added S gives None, as does an empty value.
    const struct
    {
        const char *value;
        AccessibilityNaming naming;
    } cases[] = {
        {"OBJECT_NAME", AccessibilityNaming::ObjectNames},
        {"object_name", AccessibilityNaming::ObjectNames},
        {"1", AccessibilityNaming::ObjectNames},
        {"UNIQUE_OBJECT_NAME", AccessibilityNaming::UniqueNames},
        {"unique_object_name", AccessibilityNaming::UniqueNames},
        {"2", AccessibilityNaming::UniqueNames},
        {"Default_Name", AccessibilityNaming::DefaultNames},
        {"3", AccessibilityNaming::DefaultNames},
        {"", AccessibilityNaming::None},
        {"4", AccessibilityNaming::None},
        {"OBJECT_NAMES", AccessibilityNaming::None},
        {" OBJECT_NAME", AccessibilityNaming::None},
        {"CLASS_NAME", AccessibilityNaming::None},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(VizoRuze::ChooseAccessibilityNaming(testCase.value), testCase.naming) << testCase.value;
}

TEST(TrayIconAccessibilityNames, ObjectAndDefaultNamesFollowTheObjectOrItsClass)
{
    QLabel named;
    named.setObjectName(QStringLiteral("status"));
    QLabel unnamed;
    // Object naming writes only the accessible name: "status" from the object name, or the class
    // name "QLabel" where that is empty. The object name itself stays empty.
    VizoRuze::ApplyAccessibilityNaming(AccessibilityNaming::ObjectNames, &named);
    VizoRuze::ApplyAccessibilityNaming(AccessibilityNaming::ObjectNames, &unnamed);
    EXPECT_EQ(named.accessibleName().toStdString(), "status");
    EXPECT_EQ(unnamed.accessibleName().toStdString(), "QLabel");
    EXPECT_TRUE(unnamed.objectName().isEmpty());

    // Default naming works on the object name instead, and only fills an empty one: the plain
    // widget becomes "QWidget", while "status" is kept.
    QWidget plain;
    VizoRuze::ApplyAccessibilityNaming(AccessibilityNaming::DefaultNames, &plain);
    EXPECT_EQ(plain.objectName().toStdString(), "QWidget");
    VizoRuze::ApplyAccessibilityNaming(AccessibilityNaming::DefaultNames, &named);
    EXPECT_EQ(named.objectName().toStdString(), "status");
}

// One process installs one handler: the unknown value first (nothing installed), then the unique
// names. The display has no accessibility bridge to pass Qt's updates on, so the test calls the
// installed handler itself, as Qt calls it for each update.
TEST(TrayIconAccessibilityNames, AnUnknownValueInstallsNothingAndUniqueNamesCountRepeats)
{
    {
        CorTest::ScopedEnv unknown("CORVANE_ACCESSIBILITY_IDNAME", "SOMETHING_ELSE");
        EXPECT_EQ(VizoRuze::SetAccessibilityNames(), AccessibilityNaming::None);
        // Qt returns the previous handler when a new one is set, so passing null is the way to
        // read it; a null result means there was none.
        EXPECT_EQ(QAccessible::installUpdateHandler(nullptr), nullptr) << "nothing installed";
    }
    CorTest::ScopedEnv unique("CORVANE_ACCESSIBILITY_IDNAME", "unique_object_name");
    ASSERT_EQ(VizoRuze::SetAccessibilityNames(), AccessibilityNaming::UniqueNames);
    // Reading the handler this way also removes it, so it is put back below; the last check would
    // otherwise find none.
    const QAccessible::UpdateHandler handler = QAccessible::installUpdateHandler(nullptr);
    ASSERT_NE(handler, nullptr);
    QAccessible::installUpdateHandler(handler);

    // The labels are declared after their parent, so they are destroyed first and the window never
    // tries to delete objects on the stack.
    QWidget window;
    QLabel first(QStringLiteral("first"), &window);
    first.setObjectName(QStringLiteral("item"));
    QLabel second(QStringLiteral("second"), &window);
    second.setObjectName(QStringLiteral("item"));
    QLabel unnamed(QStringLiteral("third"), &window);
    QAccessibleEvent firstUpdate(&first, QAccessible::NameChanged);
    handler(&firstUpdate);
    QAccessibleEvent secondUpdate(&second, QAccessible::NameChanged);
    handler(&secondUpdate);
    QAccessibleEvent unnamedUpdate(&unnamed, QAccessible::NameChanged);
    handler(&unnamedUpdate);
    // The first "item" keeps the plain name, the second gets the suffix _1, and the label without
    // an object name takes its class name.
    EXPECT_EQ(first.accessibleName().toStdString(), "item");
    EXPECT_EQ(second.accessibleName().toStdString(), "item_1");
    EXPECT_EQ(unnamed.accessibleName().toStdString(), "QLabel");
    // A name that already begins with the object name is kept, and counts nothing.
    handler(&secondUpdate);
    handler(&firstUpdate);
    // The name "item_1" begins with "item", so the repeated update does not turn it into "item_2".
    EXPECT_EQ(second.accessibleName().toStdString(), "item_1");
    EXPECT_EQ(first.accessibleName().toStdString(), "item");

    {
        CorTest::ScopedEnv other("CORVANE_ACCESSIBILITY_IDNAME", "OBJECT_NAME");
        // The variable now asks for object names, yet the call reports the naming already in
        // force.
        EXPECT_EQ(VizoRuze::SetAccessibilityNames(), AccessibilityNaming::UniqueNames) << "the first handler stays";
        // Setting the same handler again returns the one in place, which shows that it was not
        // replaced and leaves it installed.
        EXPECT_EQ(QAccessible::installUpdateHandler(handler), handler);
    }
}

} // namespace
