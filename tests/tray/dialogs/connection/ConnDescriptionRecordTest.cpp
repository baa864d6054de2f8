/*
 * Checks which of three pages a connection record builds from the connection's class and
 * authentication, and how long that page lives. The parameterized test takes its rows from a
 * table, identifies the page by dynamic_cast and reads back the database name or path it shows.
 * The plain tests cover copies that share one page, and the exception raised when the delegate is
 * null. Each test has the connection classes registered before it builds a record, through the
 * suite setup or by its own call.
 */
#include "tray/dialogs/connection/DataSourceConnWidget.h"

#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/corsys/CorvaneException.h"
#include "tray/dialogs/connection/DataSourceCredentialsDialog.h"
#include "tray/dialogs/connection/DataSourceEditPathDialog.h"
#include "tray/dialogs/connection/DataSourceViewCredentialsDialog.h"

#include "tests/tray/dialogs/connection/ConnDialogTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using CorTest::MemoryConnActions;

enum class PageKind { Credentials, EditPath, ViewCredentials };

struct RecordCase
{
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char *name;
    const char16_t *connectionClass;
    const char16_t *authentication;
    // Empty means that no path is stored in the delegate for this connection.
    const char *savedPath;
    PageKind expected;
    // Compared only for the EditPath page; the other rows leave it empty.
    const char *shownPath;
};

// The SSPI match ignores case but needs the whole value: "SsPI" gives the view page, while "ssp"
// and "sspi-negotiate" give the credentials page. The file class comes before authentication, so
// the last row gets the path page although its authentication is "sspi".
const RecordCase kRecordCases[] = {
    {"SspiLowerCase", u"conntest-server", u"sspi", "", PageKind::ViewCredentials, ""},
    {"SspiMixedCase", u"conntest-server", u"SsPI", "", PageKind::ViewCredentials, ""},
    {"OnlyBeginsWithSspi", u"conntest-server", u"sspi-negotiate", "", PageKind::Credentials, ""},
    {"ShorterThanSspi", u"conntest-server", u"ssp", "", PageKind::Credentials, ""},
    {"EmptyAuthentication", u"conntest-server", u"", "", PageKind::Credentials, ""},
    {"UserNamePassword", u"conntest-server", u"username-password", "", PageKind::Credentials, ""},
    // The record compares with the SSPI value only: a class's own integrated value is no view.
    {"RegisteredKerberosValue", u"conntest-kerberos", u"kerberos", "", PageKind::Credentials, ""},
    {"SspiOnAnotherClassStillViews", u"conntest-kerberos", u"SSPI", "", PageKind::ViewCredentials, ""},
    {"FileWithoutSavedPathShowsFileNameAttribute", u"conntest-file", u"", "", PageKind::EditPath, "/data/orders.xlsx"},
    {"SavedPathWinsOverFileNameAttribute", u"conntest-file", u"sspi", "/saved/örders.xlsx", PageKind::EditPath,
        "/saved/örders.xlsx"},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in place
// of the raw bytes of the struct.
void PrintTo(const RecordCase &row, std::ostream *out)
{
    *out << row.name;
}

class ConnDescriptionRecord : public ::testing::TestWithParam<RecordCase>
{
protected:
    static void SetUpTestSuite() { CorTest::RegisterConnTestClasses(); }
};

TEST_P(ConnDescriptionRecord, ChoosesThePageByClassAndAuthentication)
{
    const RecordCase &row = GetParam();
    MemoryConnActions actions;
    const VizoRuze::DataConnectionID id(TString(u"leaf.1"), TString(u"Leaf one"));
    // The key pairs the data source name with the connection id, the same "ds" and "leaf.1" that
    // the record is given below.
    if (*row.savedPath)
        actions.paths[{"ds", "leaf.1"}] = row.savedPath;
    AttributeMap attributes;
    attributes[DataConnectionAttrs::attrClass] = row.connectionClass;
    attributes[DataConnectionAttrs::attrAuthentication] = row.authentication;
    attributes[DataConnectionAttrs::attrDatabase] = u"warehouse";
    attributes[DataConnectionAttrs::attrFilename] = u"/data/orders.xlsx";
    // The caption argument differs from the caption inside the id, so the check for "Leaf one"
    // shows that the record kept the id's own. The empty error text is what leaves m_noError true.
    DataSourceConnWidget record(
        TString(u"Caption"), id, attributes, TString(u"ds"), TString(u"listed-db"), TString(), &actions);
    ASSERT_TRUE(record.m_widget);
    // The page has no parent, so this pointer deletes it. Being declared after the record, it does
    // so first, and the record must then cope with a page that is already gone.
    const std::unique_ptr<QWidget> page(record.m_widget->AsQWidget());
    EXPECT_TRUE(record.m_noError);
    EXPECT_EQ(record.m_connectionId.GetCaption(), TString(u"Leaf one"));
    switch (row.expected) {
    case PageKind::Credentials: {
        auto *credentials = dynamic_cast<DataSourceCredentialsWidget *>(page.get());
        // The cast gives null for any other page type, and the message then names the class that
        // was really built.
        ASSERT_TRUE(credentials) << page->metaObject()->className();
        // The connection's own database attribute, not the list's database name.
        EXPECT_EQ(credentials->GetForm().m_databaseName->text().toStdString(), "warehouse");
        break;
    }
    case PageKind::ViewCredentials: {
        auto *view = dynamic_cast<DataSourceViewCredentialsWidget *>(page.get());
        ASSERT_TRUE(view) << page->metaObject()->className();
        EXPECT_EQ(view->GetForm().m_databaseName->text().toStdString(), "warehouse");
        break;
    }
    case PageKind::EditPath: {
        auto *editPath = dynamic_cast<DataSourceEditPathWidget *>(page.get());
        ASSERT_TRUE(editPath) << page->metaObject()->className();
        EXPECT_EQ(editPath->GetSelectedPath().toUtf8(), row.shownPath);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnDescriptionRecord, ::testing::ValuesIn(kRecordCases),
    [](const ::testing::TestParamInfo<RecordCase> &info) { return std::string(info.param.name); });

TEST(ConnDescriptionRecordCopies, ShareTheirPageWhichOutlivesThemOnlyOnceAParentTookItAndCarryTheErrorFlag)
{
    CorTest::RegisterConnTestClasses();
    MemoryConnActions actions;
    AttributeMap attributes;
    attributes[DataConnectionAttrs::attrClass] = u"conntest-server";
    // One string serves as both id and caption. A non-empty error text makes m_noError false.
    const auto makeRecord = [&](const char16_t *name, const char16_t *error) {
        return DataSourceConnWidget(TString(u"Caption"), VizoRuze::DataConnectionID(TString(name), TString(name)),
            attributes, TString(u"ds"), TString(u"db"), TString(error), &actions);
    };
    // Declared outside the inner block so that it outlives the records; it deletes the adopted
    // page at the end of the test.
    QWidget stack;
    // A QPointer turns null when its widget is destroyed, which lets the test ask about a page
    // after its records are gone.
    QPointer<QWidget> adopted;
    QPointer<QWidget> unadopted;
    QPointer<QWidget> deletedByItsParent;
    {
        DataSourceConnWidget record = makeRecord(u"a", u"Sign-in failed");
        EXPECT_FALSE(record.m_noError);
        DataSourceConnWidget copy(record);
        DataSourceConnWidget assigned = record;
        EXPECT_EQ(copy.m_widget, record.m_widget);
        EXPECT_EQ(assigned.m_widget, record.m_widget);
        adopted = record.m_widget->AsQWidget();
        adopted->setParent(&stack);

        DataSourceConnWidget lone = makeRecord(u"b", u"");
        unadopted = lone.m_widget->AsQWidget();
        {
            // Destroying this copy must not delete the page, since lone still shares it.
            const DataSourceConnWidget gone(lone);
        }
        EXPECT_FALSE(unadopted.isNull()) << "one copy still holds it";

        // A parent that deleted the page first leaves the record nothing to delete.
        const DataSourceConnWidget orphaned = makeRecord(u"c", u"");
        deletedByItsParent = orphaned.m_widget->AsQWidget();
        {
            // A QWidget deletes its children in its destructor, so the page is destroyed at the
            // end of this block while its record still exists.
            QWidget parent;
            deletedByItsParent->setParent(&parent);
        }
        EXPECT_TRUE(deletedByItsParent.isNull());
    }
    // The records are gone: a page a parent took is still a live widget, the others went with them.
    ASSERT_FALSE(adopted.isNull());
    // Reading a property uses the page as a live object, beyond the null check.
    EXPECT_EQ(adopted->objectName().toStdString(), "DataSourceCredentialsWidget");
    EXPECT_TRUE(unadopted.isNull()) << "no parent took it";
}

TEST(ConnDescriptionRecordCopies, WithoutDelegateRaisesAndAsksTheEngineNothing)
{
    CorTest::RegisterConnTestClasses();
    // One class that leads to the credentials page and one that leads to the path page, so both
    // ways of building a page are tried without a delegate.
    for (const char16_t *connectionClass : {u"conntest-server", u"conntest-file"}) {
        AttributeMap attributes;
        attributes[DataConnectionAttrs::attrClass] = connectionClass;
        try {
            DataSourceConnWidget record(
                TString(u"C"), VizoRuze::DataConnectionID(), attributes, TString(u"ds"), TString(), TString(), nullptr);
            // Unlike FAIL, this does not leave the function, so the second class is still tried
            // after a failure on the first.
            ADD_FAILURE() << "a page was made without its delegate";
        } catch (const CorvaneException &exception) {
            EXPECT_NE(exception.GetConcatenatedMessages().toUtf8().find("delegate cannot be NULL"), std::string::npos)
                << exception.GetConcatenatedMessages().toUtf8();
        }
    }
}

} // namespace
