/*
 * Checks how ODBC diagnostic records turn into a numeric error type and an exception. The table of
 * cases feeds hand-written records straight to Classify, two tests look at what Throw builds from
 * such records, and the last fixture takes the path through OdbcConnection::Open. That fixture
 * sets results and records on a scripted API object before the call and afterwards reads from it
 * what Open asked for. Two concerns run through the tests: the type depends on state, text and
 * phase together, and secrets must not show up in exception messages.
 */
#include "platform/cordata/OdbcErrorMap.h"

#include "platform/cordata/OdbcConnection.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/QueryCancelledException.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/platform/cordata/ScriptedOdbcApi.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the records of a failed call and the phase it failed in, with the type
// that Classify must give for them.
struct ErrorCase
{
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char *name;
    std::vector<OdbcDiagRecord> records;
    // The same record can mean different things by phase: state 08S01 is type 3 while connecting
    // and type 1 in a session, and HYT00 is 3 or 11.
    OdbcCallPhase phase;
    int type;
};

// The state alone does not settle the type. State 08001 with native code 101 is type 0 when the
// text speaks of a password and type 3 when it says the connection was refused; state 01000 is
// type 7 only when the text names a library that can't be opened. An empty record list still gets
// a type, 3 while connecting and 4 in a session.
const ErrorCase kErrorCases[] = {
    {"NoDataSource", {{u"IM002", 0, u"Data source name not found"}}, OdbcCallPhase::Connect, 7},
    {"DriverNotLoaded", {{u"IM003", 0, u"Specified driver could not be loaded"}}, OdbcCallPhase::Connect, 7},
    {"UnixOdbcCannotOpenLibrary",
        {{u"01000", 0, u"[unixODBC][Driver Manager]Can't open lib '/x/libnone.so' : file not found"}},
        OdbcCallPhase::Connect, 7},
    {"OtherGeneralWarningIsAConnectFailure", {{u"01000", 0, u"General warning"}}, OdbcCallPhase::Connect, 3},
    {"InvalidAuthorization", {{u"28000", 1045, u"Access denied for user 'x'"}}, OdbcCallPhase::Connect, 0},
    {"PostgresRejectedPassword",
        {{u"08001", 101, u"connection to server failed: FATAL:  password authentication failed for user \"u\""}},
        OdbcCallPhase::Connect, 0},
    {"PostgresMissingPassword", {{u"08001", 101, u"fe_sendauth: no password supplied"}}, OdbcCallPhase::Connect, 0},
    {"ServerLoginFailed", {{u"08001", 18456, u"Login failed for user 'sa'."}}, OdbcCallPhase::Connect, 0},
    {"UnreachableServer", {{u"08001", 101, u"Connection refused"}}, OdbcCallPhase::Connect, 3},
    {"LinkFailureWhileConnecting", {{u"08S01", 20009, u"Unable to connect"}}, OdbcCallPhase::Connect, 3},
    {"UnknownErrorWhileConnecting", {{u"HY000", 2002, u"Can't connect to server"}}, OdbcCallPhase::Connect, 3},
    {"LoginTimeOut", {{u"HYT00", 0, u"Timeout expired"}}, OdbcCallPhase::Connect, 3},
    {"LinkLostInSession", {{u"08S01", 0, u"Communication link failure"}}, OdbcCallPhase::Session, 1},
    {"ConnectionNotOpen", {{u"08003", 0, u"Connection not open"}}, OdbcCallPhase::Session, 1},
    {"ServerEndedTheSession", {{u"57P01", 35, u"terminating connection due to administrator command"}},
        OdbcCallPhase::Session, 1},
    {"MariaDbGoneAway", {{u"HY000", 2006, u"MySQL server has gone away"}}, OdbcCallPhase::Session, 1},
    {"QueryTimeOut", {{u"HYT00", 0, u"Timeout expired"}}, OdbcCallPhase::Session, 11},
    {"FunctionNotSupported", {{u"IM001", 0, u"Driver does not support this function"}}, OdbcCallPhase::Session, 2},
    {"FeatureNotImplemented", {{u"HYC00", 0, u"Optional feature not implemented"}}, OdbcCallPhase::Session, 2},
    {"DriverKeywordSyntax", {{u"IM012", 0, u"DRIVER keyword syntax error"}}, OdbcCallPhase::Connect, 4},
    {"InvalidConnectionAttribute", {{u"01S00", 0, u"Invalid connection string attribute"}}, OdbcCallPhase::Connect, 4},
    {"SyntaxErrorInSession", {{u"42601", 7, u"syntax error at or near \"SELEC\""}}, OdbcCallPhase::Session, 4},
    {"PasswordTextOutsideConnectIsNoLoginFailure", {{u"HY000", 0, u"password authentication failed"}},
        OdbcCallPhase::Session, 4},
    {"Cancelled", {{u"HY008", 0, u"Operation canceled"}}, OdbcCallPhase::Session, OdbcErrorMap::kCancelled},
    // A later record decides when an earlier one matches no rule of higher rank.
    {"RuleRankWinsOverRecordOrder",
        {{u"01000", 0, u"General warning"}, {u"08001", 101, u"password authentication failed for user \"u\""}},
        OdbcCallPhase::Connect, 0},
    {"DriverManagerWarningIsNoConfigurationError",
        {{u"IM006", 0, u"Driver's SQLSetConnectAttr failed"}, {u"HY000", 2002, u"Can't connect to server"}},
        OdbcCallPhase::Connect, 3},
    {"NoRecordsWhileConnecting", {}, OdbcCallPhase::Connect, 3},
    {"NoRecordsInSession", {}, OdbcCallPhase::Session, 4},
};

class OdbcErrorMapCases : public ::testing::TestWithParam<ErrorCase>
{ };

TEST_P(OdbcErrorMapCases, ClassifiesTheRecords)
{
    EXPECT_EQ(OdbcErrorMap::Classify(GetParam().records, GetParam().phase), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(OdbcErrorMap, OdbcErrorMapCases, ::testing::ValuesIn(kErrorCases),
    [](const ::testing::TestParamInfo<ErrorCase> &info) { return std::string(info.param.name); });

// The secret holds both a closing brace and a semicolon. Inside a braced connection string value
// the closing brace is doubled, so the secret has two spellings and both have to be masked.
TEST(OdbcErrorMap, ThrowCarriesEveryRecordWithSecretsMasked)
{
    const std::vector<OdbcDiagRecord> records = {
        {u"08001", 101, u"password authentication failed"}, {u"01000", 0, u"string was UID=u;PWD={s3}}cr;et}"}};
    try {
        OdbcErrorMap::Throw(records, OdbcCallPhase::Connect, u"Connecting with s3}cr;et failed.", {u"s3}cr;et"});
        // FAIL records the failure and returns from the test, so a call that throws nothing cannot
        // pass unnoticed.
        FAIL() << "nothing thrown";
    } catch (const DataSourceException &exception) {
        EXPECT_EQ(exception.GetType(), 0);
        // The caller's own sentence comes first, followed by one message for each of the two
        // records.
        ASSERT_EQ(exception.GetMessages().size(), 3u);
        EXPECT_EQ(exception.GetAttribute(OdbcErrorMap::kAttrSqlState), u"08001");
        // Index 1 is the first record, since index 0 holds the caller's sentence. State, native
        // code and text appear in that order.
        EXPECT_TRUE(exception.GetMessages()[1].contains(u"[08001] (101) password authentication failed"));
        // The plain spelling was in the caller's sentence, the doubled one in the second record,
        // so masking must reach both places.
        EXPECT_FALSE(exception.GetConcatenatedMessages().contains(u"s3}cr;et"));
        EXPECT_FALSE(exception.GetConcatenatedMessages().contains(u"s3}}cr;et"));
    }
}

// Classify gives kCancelled for state HY008, and Throw answers with a separate exception class, so
// callers can tell a cancelled query from a failed one by the catch clause.
TEST(OdbcErrorMap, CancelledCallIsAQueryCancelledException)
{
    try {
        OdbcErrorMap::Throw({{u"HY008", 0, u"Operation canceled"}}, OdbcCallPhase::Session, u"The query failed.", {});
        FAIL() << "nothing thrown";
    } catch (const QueryCancelledException &cancelled) {
        EXPECT_TRUE(cancelled.IsByUser());
        EXPECT_EQ(cancelled.GetMessages().size(), 2u);
    }
}

// Opening a link through the driver manager's interface: the failed call's records decide the
// type, and the connection string's secrets stay out of every text.
class OdbcErrorMapOpen : public ::testing::Test
{
protected:
    // Must stay declared before m_environment, which is constructed from it; members are built in
    // declaration order.
    ScriptedOdbcApi m_api;
    OdbcEnvironment m_environment{m_api};
};

TEST_F(OdbcErrorMapOpen, FailedConnectIsTypedAndScrubbed)
{
    m_api.connectResult = SQL_ERROR;
    // Some drivers echo the connection string they were given.
    m_api.connectDiagnostics = {{u"08001", 101, u"password authentication failed; got UID=u;PWD={p}}w;d}"},
        {u"01S00", 0, u"Invalid attribute PWD=p}w;d"}};
    OdbcConnectOptions options;
    // An unusual number, so that the check of the login timeout attribute below can only pass if
    // this option reached the driver manager.
    options.loginTimeoutSeconds = 7;
    // Only the token's value is listed here. The password is not, so Open has to find it in the
    // connection string by itself.
    options.secrets = {u"attribute-secret"};
    try {
        OdbcConnection::Open(m_environment,
            TString(u"DRIVER={") + ScriptedOdbcApi::kDriverName + u"};UID=u;PWD={p}}w;d};Token=attribute-secret",
            options);
        FAIL() << "connected";
    } catch (const DataSourceException &exception) {
        // State 01S00 alone would be type 4 while connecting. The rejected password in the first
        // record outranks it, which gives 0.
        EXPECT_EQ(exception.GetType(), 0);
        EXPECT_EQ(exception.GetMessages().size(), 3u);
        const TString all = exception.GetConcatenatedMessages();
        // The second record echoes the password in plain form and the first with its brace
        // doubled, so each of these two checks has its own source.
        EXPECT_FALSE(all.contains(u"p}w;d")) << all.toUtf8();
        EXPECT_FALSE(all.contains(u"p}}w;d")) << all.toUtf8();
        EXPECT_FALSE(all.contains(u"attribute-secret")) << all.toUtf8();
        // Masking must take out the secret alone: the rest of the echoed string stays readable for
        // whoever has to find the cause.
        EXPECT_TRUE(all.contains(u"UID=u")) << all.toUtf8();
    }
    EXPECT_EQ(m_api.connectAttributes[SQL_ATTR_LOGIN_TIMEOUT], 7u);
    // With this setting the driver manager connects with what the string holds or fails; it never
    // opens a dialog to ask for more.
    EXPECT_EQ(m_api.completion, SQL_DRIVER_NOPROMPT);
    // Drivers complete the output string with the password: none is asked for.
    EXPECT_FALSE(m_api.outputBufferGiven);
}

TEST_F(OdbcErrorMapOpen, RefusedStringsNeverReachTheDriverManager)
{
    struct Refused
    {
        const char16_t *connectString;
        int type;
    };
    // Strings that name a library path, a DSN file or a file to save to are type 4. Well-formed
    // names that the scripted driver manager does not list are type 7.
    const Refused refused[] = {
        {u"DRIVER=/opt/scripted.so;PWD=x", 4}, // a library path is loaded as code
        {u"DRIVER={Another Driver};PWD=x", 7},
        {u"DSN=NotListed;PWD=x", 7},
        {u"FILEDSN=/tmp/x.dsn", 4},
        {u"DRIVER={Scripted Driver};SAVEFILE=/tmp/out.dsn", 4},
    };
    for (const Refused &refusedCase : refused) {
        SCOPED_TRACE(TString(refusedCase.connectString).toUtf8());
        try {
            OdbcConnection::Open(m_environment, refusedCase.connectString);
            FAIL() << "connected";
        } catch (const DataSourceException &exception) {
            EXPECT_EQ(exception.GetType(), refusedCase.type);
        }
    }
    // Shows that the refusals came before the connect call: a type alone could also stem from a
    // failed attempt.
    EXPECT_TRUE(m_api.connectStrings.empty());
}

TEST_F(OdbcErrorMapOpen, SucceededConnectGivesAnOpenLink)
{
    // This return code is a success that carries records, so the warning below must not be turned
    // into an exception.
    m_api.connectResult = SQL_SUCCESS_WITH_INFO;
    m_api.connectDiagnostics = {{u"01S02", 0, u"Option value changed"}};
    const RefCntPtr<OdbcConnection> connection =
        OdbcConnection::Open(m_environment, TString(u"DRIVER={") + ScriptedOdbcApi::kDriverName + u"}");
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_EQ(m_api.connectStrings.size(), 1u);
    connection->Disconnect();
    EXPECT_FALSE(connection->IsConnected());
}

} // namespace
