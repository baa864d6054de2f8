// Connection strings built by FormatKeyValuePair reach real drivers through the driver manager with
// every value intact: passwords that need braces log in.
#include "platform/cordata/ODBCConnectString.h"

#include "platform/cordata/ODBCConnectStringConstants.h"
#include "platform/cordata/OdbcDiagnostics.h"
#include "platform/cordata/OdbcDrivers.h"
#include "platform/cordata/OdbcEnvironment.h"
#include "platform/cordata/SecretRedaction.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/support/DbFixtures.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The last argument is false, so a value is braced only when its own characters call for it.
TString Part(const char16_t *key, const std::string &value)
{
    return ODBCConnectString::FormatKeyValuePair(
        key, TString::fromUtf8(value), ODBCConnectStringConstants::SPECIAL_CHARS, false);
}

TString PostgresConnectString(const std::string &user, const std::string &password)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    const CorTest::OdbcFixture odbc = CorTest::OdbcFixture::Load();
    // Only the driver name is wrapped in braces here, because the formatter keeps a well-formed
    // braced DRIVER value as it is. The other values go in raw: a password {abc} is written as
    // PWD={{abc}}}, and adding braces here would make them part of the password.
    const TString parts[] = {
        Part(ODBCConnectStringConstants::KEY_DRIVER, "{" + odbc.postgresDriver + "}"),
        Part(ODBCConnectStringConstants::KEY_SERVER, postgres.host),
        Part(ODBCConnectStringConstants::KEY_PORT, std::to_string(postgres.port)),
        Part(ODBCConnectStringConstants::KEY_DATABASE, postgres.database),
        Part(ODBCConnectStringConstants::KEY_UID, user),
        Part(ODBCConnectStringConstants::KEY_PWD, password),
    };
    TString text;
    for (const TString &part : parts)
        text += (text.empty() ? TString() : TString(ODBCConnectStringConstants::SEP_PARAM)) + part;
    return text;
}

// Connects with the text and answers the session's user, or throws the driver's diagnostics.
TString ConnectAndAskUser(const TString &connectString)
{
    OdbcEnvironment &environment = OdbcEnvironment::Process();
    OdbcApi &api = environment.Api();
    // Runs before the connect, so a string refused here throws and never reaches the driver.
    OdbcDrivers::CheckConnectString(environment, connectString);
    const std::vector<TString> secrets = SecretRedaction::SecretValuesOf(connectString);

    OdbcHandle connection = environment.NewConnection();
    SQLSMALLINT outLength = 0;
    // The null buffer of length 0 means the completed connection string is not asked for, and
    // SQL_DRIVER_NOPROMPT turns missing details into an error instead of a dialog.
    SQLRETURN result = api.DriverConnectW(connection.Get(), nullptr, OdbcText::In(connectString),
        OdbcText::ShortLength(connectString), nullptr, 0, &outLength, SQL_DRIVER_NOPROMPT);
    // No statement exists yet, so the diagnostics are read from the connection handle. The secrets
    // are passed along because the wrong-password test requires a message without the password.
    if (!SQL_SUCCEEDED(result))
        OdbcDiagnostics::Throw(api, SQL_HANDLE_DBC, connection.Get(), u"Connecting failed.", 3, secrets);

    TString user;
    {
        // The inner block ends the statement's lifetime before Disconnect is called on its
        // connection.
        OdbcHandle statement = OdbcHandle::Allocate(api, SQL_HANDLE_STMT, connection.Get());
        const std::u16string query = u"SELECT current_user";
        result = api.ExecDirectW(statement.Get(), OdbcText::In(query), OdbcText::LongLength(query));
        // Each step runs only if the one before it succeeded, so result still holds the first
        // failure at the check below. A query without rows ends there too, since SQL_SUCCEEDED
        // rejects SQL_NO_DATA.
        if (SQL_SUCCEEDED(result))
            result = api.Fetch(statement.Get());
        SQLWCHAR value[256] = {};
        SQLLEN indicator = 0;
        if (SQL_SUCCEEDED(result))
            result = api.GetData(statement.Get(), 1, SQL_C_WCHAR, value, sizeof value, &indicator);
        if (!SQL_SUCCEEDED(result))
            OdbcDiagnostics::Throw(api, SQL_HANDLE_STMT, statement.Get(), u"The query failed.", 4);
        // The indicator counts bytes: with a two-byte SQLWCHAR, a name of 5 letters gives 10, and
        // 10 / 2 = 5. The signed cast matters for SQL_NULL_DATA, where -1 / 2 gives 0 instead of a
        // huge length.
        user = OdbcText::Out(value, indicator / static_cast<SQLLEN>(sizeof(SQLWCHAR)));
    }
    api.Disconnect(connection.Get());
    return user;
}

// Holds pointers to members instead of strings, so the table needs no loaded fixture; a test
// applies them to its own copy with .* when it runs.
struct LoginCase
{
    const char *name;
    std::string CorTest::PostgresFixture::*user;
    std::string CorTest::PostgresFixture::*password;
};

void PrintTo(const LoginCase &loginCase, std::ostream *out)
{
    *out << loginCase.name;
}

const LoginCase kLoginCases[] = {
    {"PlainPassword", &CorTest::PostgresFixture::user, &CorTest::PostgresFixture::password},
    {"BracedPassword", &CorTest::PostgresFixture::braceUser, &CorTest::PostgresFixture::bracePassword},
    {"PasswordThatWouldInjectADriver", &CorTest::PostgresFixture::specialUser,
        &CorTest::PostgresFixture::specialPassword},
};

class ConnectionStringRealDriver : public testing::TestWithParam<LoginCase>
{ };

TEST_P(ConnectionStringRealDriver, PasswordReachesPostgresAndLogsIn)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    const std::string &user = postgres.*GetParam().user;
    const TString connectString = PostgresConnectString(user, postgres.*GetParam().password);
    try {
        EXPECT_EQ(ConnectAndAskUser(connectString).toUtf8(), user);
    } catch (const CorvaneException &exception) {
        FAIL() << exception.what();
    }
}

TEST_P(ConnectionStringRealDriver, WrongPasswordIsRefusedWithoutShowingIt)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    // The suffix keeps the special characters in play: {abc} becomes {abc}-wrong and is written as
    // {{abc}}-wrong}, so the refusal is tested through the same escaping as the login.
    const std::string wrong = postgres.*GetParam().password + "-wrong";
    try {
        ConnectAndAskUser(PostgresConnectString(postgres.*GetParam().user, wrong));
        FAIL() << "logged in with a wrong password";
    } catch (const DataSourceException &exception) {
        const std::string text = exception.what();
        // psqlodbc reports a refused login as 08001 with the server's text.
        EXPECT_NE(text.find("password authentication failed"), std::string::npos) << text;
        EXPECT_EQ(text.find(wrong), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, ConnectionStringRealDriver, testing::ValuesIn(kLoginCases),
    [](const testing::TestParamInfo<LoginCase> &info) { return std::string(info.param.name); });

} // namespace
