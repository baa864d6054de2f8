// Log-on, statements, cancel and column description over the stand-in client library.
#include "connectors/oracle/ORASession.h"
#include "connectors/oracle/ORAResults.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/connectors/oracle/FakeOci.h"

#include <gtest/gtest.h>

#include <thread>

namespace oci_session_test {

using OCIWrapper::ORAColumnInfo;
using OCIWrapper::ORASession;

// Drives a session through log-on, execution, cancel, column description and disconnect, and
// checks both what reaches the client library and which exception the caller gets. Each test first
// scripts m_fake with the statements, tables or failures it needs, then logs on and works through
// the session, its queries or its schema info. Handle counts show that failed paths free what they
// took, and the log shows errors that are not thrown. The bind type and element size tests call
// free functions and need no session.
class OciSession : public CorTest::OciFixture
{
protected:
    RefCntPtr<ORASession> LogOn() { return ORASession::Logon(u"orcl", u"scott", u"tiger"); }
};

TEST_F(OciSession, DatabaseCredentialsLogOn)
{
    RefCntPtr<ORASession> session = LogOn();
    EXPECT_NE(session->GetServiceContext(), nullptr);
    EXPECT_EQ(m_fake.LastValue("credentials"), OCI_CRED_RDBMS);
    EXPECT_EQ(m_fake.LastValue("userSet"), 1u);
}

// Leaving out the user and password selects external credentials, and no user name may then be set
// on the session handle.
TEST_F(OciSession, ExternalCredentialsSetNoUserName)
{
    m_fake.SetExternalUser(1);
    RefCntPtr<ORASession> session = ORASession::Logon(u"orcl");
    EXPECT_EQ(m_fake.LastValue("credentials"), OCI_CRED_EXT);
    EXPECT_EQ(m_fake.LastValue("userSet"), 0u);
}

TEST_F(OciSession, FailedLogOnsHaveTheirTypesAndFreeEverything)
{
    // The count is compared with its value before the log-on, not with zero, so handles that were
    // already live do not matter.
    const int liveBefore = m_fake.LiveHandles();
    struct Case
    {
        const char *name;
        const char16_t *connect;
        const char16_t *user;
        const char16_t *password;
        int type;
    } const cases[] = {
        {"WrongPassword", u"orcl", u"scott", u"lion", DataSourceExceptionTypes::kAuthenticationFailure},
        {"UnknownService", u"nowhere", u"scott", u"tiger", DataSourceExceptionTypes::kConnectFailure},
        {"NoExternalUser", u"orcl", nullptr, nullptr, DataSourceExceptionTypes::kAuthenticationFailure},
    };
    for (const Case &entry : cases) {
        try {
            ORASession::Logon(entry.connect, entry.user, entry.password);
            ADD_FAILURE() << entry.name << " logged on";
        } catch (const DataSourceException &exception) {
            EXPECT_EQ(exception.GetType(), entry.type) << entry.name;
        }
        EXPECT_EQ(m_fake.LiveHandles(), liveBefore) << entry.name;
    }
    // 0x3f9 is 1017, the Oracle error for a wrong user name or password, left by the first case.
    EXPECT_NE(Log().find("Error Code:     0x     3f9"), std::string::npos);
}

TEST_F(OciSession, AFailedDisconnectIsLoggedAndEverythingIsStillFreed)
{
    const int liveBefore = m_fake.LiveHandles();
    {
        RefCntPtr<ORASession> session = LogOn();
        EXPECT_GT(m_fake.LiveHandles(), liveBefore);
        // The failure is armed after the log-on and strikes when the block ends, where dropping
        // the last reference disconnects the session. Nobody is there to catch an exception, so
        // the error can only be logged.
        m_fake.FailNext("OCISessionEnd", OCI_ERROR, 3113);
    }
    EXPECT_EQ(m_fake.LiveHandles(), liveBefore);
    EXPECT_NE(Log().find("Error in ORASession::Disconnect: Oracle database error 3113: ORA-03113"), std::string::npos)
        << Log();
    // Once ending the session has failed with a lost connection, the server is not asked to detach
    // as well, but the handles are still freed.
    EXPECT_EQ(m_fake.CallCount("OCIServerDetach"), 0);
}

TEST_F(OciSession, ACommandRunsOnceAndAQueryIsOnlyExecuted)
{
    m_fake.Query("SELECT 1 FROM DUAL", {CorTest::NumberColumn("ONE", 1)}, {"1"});
    m_fake.Query("BEGIN NULL; END;", {}, {});
    RefCntPtr<ORASession> session = LogOn();
    // The flag true marks a command, which must execute with one iteration to take effect. A query
    // executes with zero iterations and leaves its rows to later fetches.
    session->Prepare(u"BEGIN NULL; END;", true)->Execute();
    EXPECT_EQ(m_fake.LastValue("iterations"), 1u);
    RefCntPtr<OCIWrapper::ORAResults> results = session->Prepare(u"SELECT 1 FROM DUAL", false)->Execute();
    EXPECT_EQ(m_fake.LastValue("iterations"), 0u);
    // Execute alone fetches nothing. The first Next below makes the first fetch.
    EXPECT_EQ(m_fake.CallCount("OCIStmtFetch2"), 0);
    ASSERT_TRUE(results->Next());
    EXPECT_EQ(results->GetDouble(0), 1.0);
}

TEST_F(OciSession, AnExecuteErrorIsTheOrdinaryFailure)
{
    RefCntPtr<ORASession> session = LogOn();
    try {
        session->Prepare(u"SELECT * FROM MISSING", false)->Execute();
        FAIL() << "an unknown table ran";
    } catch (const DataSourceException &exception) {
        EXPECT_EQ(exception.GetType(), DataSourceExceptionTypes::kGeneral);
        EXPECT_NE(exception.GetMessage().toUtf8().find("ORA-00942"), std::string::npos);
    }
}

TEST_F(OciSession, ABreakEndsAHeldExecuteAsACancel)
{
    FakeOCI_QueryOptions held{};
    // A held statement blocks inside Execute until it is broken or released, which gives the main
    // thread a moment to act on it.
    held.hold = 1;
    m_fake.Query("SELECT SLOW FROM DUAL", {CorTest::NumberColumn("SLOW", 1)}, {"1"}, held);
    RefCntPtr<ORASession> session = LogOn();
    RefCntPtr<OCIWrapper::ORAQuery> query = session->Prepare(u"SELECT SLOW FROM DUAL", false);
    bool cancelled = false;
    // Execute blocks its own thread, so the break has to come from another one, on the same query
    // object.
    std::thread worker([&] {
        try {
            query->Execute();
        } catch (const CorvaneCancelException &) {
            cancelled = true;
        }
    });
    // Breaking before the execute has reached the library would find nothing to interrupt, so the
    // test waits until it is held.
    ASSERT_EQ(m_fake.WaitHeld(10000), 1);
    EXPECT_TRUE(query->Break());
    // The flag is a plain bool, so it may be read only after the join.
    worker.join();
    EXPECT_TRUE(cancelled);
}

TEST_F(OciSession, AFailedBreakIsReportedAndTheExecuteGoesOn)
{
    FakeOCI_QueryOptions held{};
    held.hold = 1;
    m_fake.Query("SELECT SLOW FROM DUAL", {CorTest::NumberColumn("SLOW", 1)}, {"1"}, held);
    m_fake.SetBreakFails(1);
    RefCntPtr<ORASession> session = LogOn();
    RefCntPtr<OCIWrapper::ORAQuery> query = session->Prepare(u"SELECT SLOW FROM DUAL", false);
    RefCntPtr<OCIWrapper::ORAResults> results;
    std::thread worker([&] { results = query->Execute(); });
    ASSERT_EQ(m_fake.WaitHeld(10000), 1);
    // A failed break reports false and throws nothing. The statement is still held and has to be
    // released by hand, or the join below would wait for it.
    EXPECT_FALSE(query->Break());
    m_fake.ReleaseHeld();
    worker.join();
    // The results come from the worker after the failed break, which shows that the query was not
    // marked as cancelled.
    EXPECT_TRUE(results);
}

TEST_F(OciSession, AFailedHandleAllocationIsTheOrdinaryFailure)
{
    RefCntPtr<ORASession> session = LogOn();
    // Armed only after the log-on, which allocates handles of its own and would otherwise take the
    // failure. Prepare then fails before anything is executed.
    m_fake.FailNext("OCIHandleAlloc", OCI_INVALID_HANDLE, 0);
    try {
        session->Prepare(u"SELECT 1 FROM DUAL", false);
        FAIL();
    } catch (const DataSourceException &exception) {
        EXPECT_EQ(exception.GetType(), DataSourceExceptionTypes::kGeneral);
    }
    EXPECT_NE(Log().find("OCIWrapper:  AllocHandle unexpectedly failed, ret = -2, handle = 0x0."), std::string::npos)
        << Log();
}

// The last argument of ChooseBindType asks for numbers as doubles. It matters only for the decimal
// types NUM, FLT and PDN: a precision from 1 to 15 gives a double, since a double keeps any 15
// decimal digits. So 15 is bound as SQLT_BDOUBLE, while 16, or 0 for no stated precision, is bound
// as text. Integers, binary floats, dates and intervals bind the same way under both settings.
TEST_F(OciSession, BindTypesFollowTheRawTypes)
{
    struct Case
    {
        ub2 rawType;
        sb2 precision;
        ub2 asDouble;
        ub2 asText;
    } const cases[] = {
        {SQLT_CHR, 0, SQLT_STR, SQLT_STR},
        {SQLT_AFC, 0, SQLT_STR, SQLT_STR},
        {SQLT_VST, 0, SQLT_STR, SQLT_STR},
        {SQLT_NUM, 10, SQLT_BDOUBLE, SQLT_STR},
        {SQLT_NUM, 15, SQLT_BDOUBLE, SQLT_STR},
        {SQLT_NUM, 16, SQLT_STR, SQLT_STR},
        {SQLT_NUM, 0, SQLT_STR, SQLT_STR},
        {SQLT_FLT, 7, SQLT_BDOUBLE, SQLT_STR},
        {SQLT_PDN, 19, SQLT_STR, SQLT_STR},
        {SQLT_INT, 0, SQLT_INT, SQLT_INT},
        {SQLT_UIN, 0, SQLT_UIN, SQLT_UIN},
        {SQLT_BFLOAT, 0, SQLT_BDOUBLE, SQLT_BDOUBLE},
        {SQLT_IBDOUBLE, 0, SQLT_BDOUBLE, SQLT_BDOUBLE},
        {SQLT_DAT, 0, SQLT_ODT, SQLT_ODT},
        {SQLT_DATE, 0, SQLT_ODT, SQLT_ODT},
        {SQLT_ODT, 0, SQLT_TIMESTAMP, SQLT_TIMESTAMP},
        {SQLT_TIMESTAMP, 6, SQLT_TIMESTAMP, SQLT_TIMESTAMP},
        {SQLT_TIMESTAMP_TZ, 6, SQLT_TIMESTAMP_LTZ, SQLT_TIMESTAMP_LTZ},
        {SQLT_TIME_TZ, 0, SQLT_TIMESTAMP_LTZ, SQLT_TIMESTAMP_LTZ},
        {SQLT_INTERVAL_YM, 2, SQLT_INTERVAL_YM, SQLT_INTERVAL_YM},
        {SQLT_INTERVAL_DS, 2, SQLT_INTERVAL_DS, SQLT_INTERVAL_DS},
        {SQLT_CLOB, 0, OCIWrapper::kUnsupportedBindType, OCIWrapper::kUnsupportedBindType},
        {SQLT_BLOB, 0, OCIWrapper::kUnsupportedBindType, OCIWrapper::kUnsupportedBindType},
        {SQLT_LNG, 0, OCIWrapper::kUnsupportedBindType, OCIWrapper::kUnsupportedBindType},
        {SQLT_BIN, 0, OCIWrapper::kUnsupportedBindType, OCIWrapper::kUnsupportedBindType},
        {SQLT_RID, 0, OCIWrapper::kUnsupportedBindType, OCIWrapper::kUnsupportedBindType},
    };
    for (const Case &entry : cases) {
        EXPECT_EQ(OCIWrapper::ChooseBindType(entry.rawType, entry.precision, 0, true), entry.asDouble)
            << entry.rawType << "/" << entry.precision;
        EXPECT_EQ(OCIWrapper::ChooseBindType(entry.rawType, entry.precision, 0, false), entry.asText)
            << entry.rawType << "/" << entry.precision;
    }
    // Types the table does not know throw, unlike the LOB, long, raw and row id types above, which
    // are known and yield kUnsupportedBindType.
    for (ub2 unknown : {ub2(13), ub2(0), ub2(999)})
        EXPECT_THROW(OCIWrapper::ChooseBindType(unknown, 0, 0, true), LogicException) << unknown;
}

// Texts take two bytes a character and a terminator: 30 characters need (30 + 1) * 2 = 62 bytes. A
// NUMBER as text starts at 94 bytes and grows by two for each digit of scale, whatever its sign:
// -3 gives 94 + 6 = 100 and 4 gives 94 + 8 = 102. Timestamps and intervals take 8 bytes, the size
// of a descriptor pointer on a 64-bit platform, because the array holds pointers and not the
// values.
TEST_F(OciSession, ElementSizesFollowTheExternalTypes)
{
    struct Case
    {
        ub2 rawType;
        ub2 bindType;
        ub2 length;
        sb1 scale;
        ub4 size;
    } const cases[] = {
        {SQLT_INT, SQLT_INT, 4, 0, 4},
        {SQLT_UIN, SQLT_UIN, 4, 0, 4},
        {SQLT_NUM, SQLT_BDOUBLE, 22, 0, 8},
        {SQLT_NUM, SQLT_STR, 22, 0, 94},
        {SQLT_NUM, SQLT_STR, 22, -3, 100},
        {SQLT_NUM, SQLT_STR, 22, 4, 102},
        {SQLT_FLT, SQLT_STR, 22, 0, 144},
        {SQLT_PDN, SQLT_STR, 22, 0, 144},
        {SQLT_CHR, SQLT_STR, 30, 0, 62},
        {SQLT_DAT, SQLT_ODT, 7, 0, 8},
        {SQLT_TIMESTAMP, SQLT_TIMESTAMP, 11, 0, 8},
        {SQLT_TIMESTAMP_TZ, SQLT_TIMESTAMP_LTZ, 13, 0, 8},
        {SQLT_INTERVAL_DS, SQLT_INTERVAL_DS, 11, 0, 8},
    };
    for (const Case &entry : cases) {
        ORAColumnInfo column;
        column.rawType = entry.rawType;
        column.bindType = entry.bindType;
        column.length = entry.length;
        column.scale = entry.scale;
        EXPECT_EQ(OCIWrapper::ElementSize(column), entry.size) << entry.rawType << "/" << entry.bindType;
    }
    ORAColumnInfo unlisted;
    // A LOB type is not one of the bind types that have an element size, so asking for it is a
    // programming error.
    unlisted.bindType = SQLT_CLOB;
    EXPECT_THROW(OCIWrapper::ElementSize(unlisted), LogicException);
    EXPECT_EQ(OCIWrapper::GetSQLTypeName(SQLT_CHR), TString(u"SQLT_CHR"));
    EXPECT_EQ(OCIWrapper::GetSQLTypeName(SQLT_TIMESTAMP_LTZ), TString(u"SQLT_TIMESTAMP_LTZ"));
    EXPECT_THROW(OCIWrapper::GetSQLTypeName(13), LogicException);
}

TEST_F(OciSession, ATableDescribesItsColumnsUnsupportedOnesIncluded)
{
    const std::string longName(30, 'N');
    const std::vector<FakeOCI_Column> columns = {
        CorTest::TextColumn(longName.c_str(), 20),
        CorTest::NumberColumn("AMOUNT", 12, 2),
        CorTest::TypedColumn("NOTES", SQLT_CLOB, 4000),
        CorTest::TypedColumn("BORN", SQLT_DAT, 7),
    };
    m_fake.AddTable("EMP", 0, columns.data(), 4, 4);
    RefCntPtr<ORASession> session = LogOn();
    std::vector<ORAColumnInfo> described;
    session->MakeSchemaInfo()->Describe(described, u"EMP", false);
    ASSERT_EQ(described.size(), 4u);
    EXPECT_EQ(described[0].Name, TString::fromUtf8(longName));
    EXPECT_EQ(described[0].length, 20);
    EXPECT_TRUE(described[0].trim);
    EXPECT_EQ(described[0].bindType, SQLT_STR);
    // Index counts from 1, so the second entry has 2, although the vector itself is read from 0.
    EXPECT_EQ(described[1].Index, 2u);
    EXPECT_EQ(described[1].precision, 12);
    EXPECT_EQ(described[1].scale, 2);
    EXPECT_EQ(described[1].bindType, SQLT_BDOUBLE);
    // A description keeps the unsupported CLOB column and marks it, whereas a result set leaves
    // such a column out.
    EXPECT_EQ(described[2].bindType, OCIWrapper::kUnsupportedBindType);
    EXPECT_EQ(described[3].bindType, SQLT_ODT);
    EXPECT_TRUE(described[3].nullable);

    // The session's setting decides the bind type when a table is described. AMOUNT has 12 digits
    // and fits a double, so only this switch turns it into text.
    session->m_numbersAsDouble = false;
    described.clear();
    session->MakeSchemaInfo()->Describe(described, u"EMP", false);
    EXPECT_EQ(described[1].bindType, SQLT_STR);
}

TEST_F(OciSession, ADisagreeingColumnCountIsTheLogicException)
{
    const std::vector<FakeOCI_Column> columns = {CorTest::NumberColumn("ID", 5)};
    // The view has one column but reports two. The describe must notice the difference and not
    // return a list that is too short.
    m_fake.AddTable("V_EMP", 1, columns.data(), 1, 2);
    RefCntPtr<ORASession> session = LogOn();
    std::vector<ORAColumnInfo> described;
    try {
        session->MakeSchemaInfo()->Describe(described, u"V_EMP", true);
        FAIL() << "the describe was taken";
    } catch (const LogicException &exception) {
        // The expression text names the check that failed, so this LogicException cannot be
        // mistaken for another one.
        EXPECT_EQ(exception.GetExpression(), TString(u"columns.size() == cCols"));
    }
    // A view described as a table is not found.
    described.clear();
    EXPECT_THROW(session->MakeSchemaInfo()->Describe(described, u"V_EMP", false), DataSourceException);
}

TEST_F(OciSession, NamesOfOddLengthOrNoneAreReadSafely)
{
    std::vector<FakeOCI_Column> columns = {CorTest::NumberColumn("ODD", 5), CorTest::NumberColumn("NONE", 5)};
    columns[0].nameMode = 1;
    columns[1].nameMode = 2;
    m_fake.AddTable("T", 0, columns.data(), 2, 2);
    RefCntPtr<ORASession> session = LogOn();
    std::vector<ORAColumnInfo> described;
    session->MakeSchemaInfo()->Describe(described, u"T", false);
    ASSERT_EQ(described.size(), 2u);
    EXPECT_EQ(described[0].Name, TString(u"ODD"));
    // A column without a name stays in the list with an empty text, so the positions of the
    // columns still match the table.
    EXPECT_EQ(described[1].Name, TString());
}

} // namespace oci_session_test
