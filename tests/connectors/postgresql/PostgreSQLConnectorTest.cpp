// The PostgreSQL connector without a server: the road choice, the driver matcher, the connection
// string, the JDBC URL, the dialect by version and the configuration's answers.
#include "connectors/infrastructure/PostgreSQLProvider.h"
#include "connectors/postgresql/PostgreSQLDialect.h"
#include "platform/corcore/AppConfig.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

#include "tests/connectors/frame/FrameTestConnectors.h"

#include <gtest/gtest.h>

namespace pgconnector_unit {

// The application options for one test; the earlier ones come back at its end.
class ScopedAppOptions
{
public:
    // m_saved is copied in the initializer list, before the body replaces the options. The new Map
    // starts default-constructed, so an option set before the test and not named in values is not
    // carried over.
    explicit ScopedAppOptions(const std::map<TString, TString> &values)
        : m_saved(AppConfig::GetInstance().GetAppOptions())
    {
        AppOptions::Map options;
        for (const auto &[name, value] : values)
            options.SetOptionValue(name, value);
        AppConfig::GetInstance().SetAppOptions(options);
    }
    // Being a destructor, it also puts the options back when a failed ASSERT or an exception
    // leaves the test early.
    ~ScopedAppOptions() { AppConfig::GetInstance().SetAppOptions(m_saved); }
    // A copy would hold the same saved options and put them back a second time at its own end,
    // perhaps in the middle of another scope.
    ScopedAppOptions(const ScopedAppOptions &) = delete;
    ScopedAppOptions &operator=(const ScopedAppOptions &) = delete;

private:
    AppOptions::Map m_saved;
};

// Gives the same driver name whatever it is asked, so the DRIVER part of the expected strings does
// not depend on what the machine has installed.
class FixedLocator : public DriverLocator
{
public:
    TString LocateDriver(const TString &) const override { return TString(u"PostgreSQL Unicode"); }
};

// The options are the complete set put in force for the case, not additions to the ones before it.
struct ChoiceCase
{
    const char *name;
    std::map<TString, TString> options;
    bool jdbc;
};

// All cases run in one process and the expected answer changes between them, so an answer
// remembered from the first case would fail at the third, where UseJDBC becomes 1.
TEST(PostgreSQLConnectorChoice, TheOptionsPickTheRoadAtEveryCall)
{
    // Case does not matter for UseJDBC: ALL here and all in the next test both choose JDBC. Blanks
    // do matter, since " 1" is not taken as 1. A list naming another class leaves this one on
    // ODBC, and ForceJdbc chooses JDBC with no UseJDBC at all.
    const std::vector<ChoiceCase> cases{
        {"none", {}, false},
        {"empty", {{u"UseJDBC", u""}}, false},
        {"one", {{u"UseJDBC", u"1"}}, true},
        {"one with blank", {{u"UseJDBC", u" 1"}}, false},
        {"zero", {{u"UseJDBC", u"0"}}, false},
        {"ALL", {{u"UseJDBC", u"ALL"}}, true},
        {"class in capitals", {{u"UseJDBC", u"POSTGRES"}}, true},
        {"other class", {{u"UseJDBC", u"sqlserver"}}, false},
        {"forced", {{u"ForceJdbc", u"true"}}, true},
        {"forced off", {{u"ForceJdbc", u"off"}, {u"UseJDBC", u"mysql"}}, false},
    };
    for (const ChoiceCase &choice : cases) {
        SCOPED_TRACE(choice.name);
        // This must be a named local: an unnamed temporary would restore the earlier options at
        // the end of its own statement, before the checks below. At the end of each pass it is
        // destroyed, so the next case starts from the saved options.
        const ScopedAppOptions options(choice.options);
        EXPECT_EQ(PostgreSQLConnection::UseJDBC(), choice.jdbc);
        EXPECT_EQ(PostgresProtocolDispatcher::UseJDBC({}), choice.jdbc);
        // The configuration is made while the case's options are in force, so its authentication
        // mode and its SSL checkbox have to agree with the road chosen above.
        const auto config =
            Connect::factories::CreateConnectionConfig<PostgreSQLConnectionConfig>(nullptr, nullptr, TString(u"leaf"));
        EXPECT_EQ(int(config->GetAuthenticationMode()), choice.jdbc ? 1 : 7);
        EXPECT_EQ(config->ShowSSLCheckbox(), !choice.jdbc);
        // The JDBC side lists no drivers; the ODBC side its four.
        EXPECT_EQ(PostgresProtocolDispatcher::EnumerateSupportedDrivers({}).size(), choice.jdbc ? 0u : 4u);
    }
}

// Passing means that NewProtocol throws. If it returns, FAIL ends the test; an exception of
// another type misses the handler and is reported by gtest as a failure.
TEST(PostgreSQLConnectorChoice, TheJDBCRoadFailsNamingWhatIsMissing)
{
    const ScopedAppOptions options(std::map<TString, TString>{{u"UseJDBC", u"all"}});
    try {
        PostgresProtocolDispatcher::NewProtocol({{DataConnectionAttrs::attrClass, PostgreSQLConstants::valueClassAttr},
            {DataConnectionAttrs::attrServer, u"h"}});
        FAIL() << "a JDBC protocol was made";
    } catch (const DataSourceException &failure) {
        // The type is compared as a number, while the message need only contain JDBC, so the rest
        // of its wording may change without breaking the test.
        EXPECT_EQ(failure.GetType(), 7);
        EXPECT_NE(failure.GetMessage().toUtf8().find("JDBC"), std::string::npos) << failure.GetMessage().toUtf8();
    }
}

// An empty wanted name means the default. Two installed names begin with "PostgreSQL Unicode", one
// of 18 characters and one of 23 with its (x64) ending, and the shorter is returned.
TEST(PostgreSQLConnectorMatcher, ShortestNameBeginningWithTheDefaultWins)
{
    const std::set<TString> installed{u"PostgreSQL ANSI", u"PostgreSQL Unicode(x64)", u"PostgreSQL Unicode"};
    EXPECT_EQ(PostgreSQLODBCProtocol::MatchDriver(installed, TString()), u"PostgreSQL Unicode");
    // A wanted name takes the place of the default as the prefix: "PostgreSQL A" fits the ANSI
    // driver and neither of the Unicode ones.
    EXPECT_EQ(PostgreSQLODBCProtocol::MatchDriver(installed, u"PostgreSQL A"), u"PostgreSQL ANSI");
    // The ANSI driver alone does not answer for the Unicode default.
    EXPECT_EQ(PostgreSQLODBCProtocol::MatchDriver({u"PostgreSQL ANSI"}, TString()), TString());
    // The prefix has to stand at the start of the name; found further in, it does not count. No
    // match is reported as an empty string, not as an exception.
    EXPECT_EQ(PostgreSQLODBCProtocol::MatchDriver({u"My PostgreSQL Unicode"}, TString()), TString());
}

// The common starting point of the builder, URL and keychain tests. It returns a new map at each
// call, which matters because the builders erase keys from the map they are given. The unknown-key
// entry is there to be dropped.
AttributeMap BuilderAttributes()
{
    return {{DataConnectionAttrs::attrClass, PostgreSQLConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"db.example"}, {DataConnectionAttrs::attrDatabase, u"sales"},
        {DataConnectionAttrs::attrPort, u"5433"}, {DataConnectionAttrs::attrUsername, u"ann"},
        {DataConnectionAttrs::attrPassword, u"pw"}, {u"unknown-key", u"x"}};
}

using FrameTest::Joined;

// The changes are laid over BuilderAttributes, and expected is the complete joined connection
// string, so a part that is missing, added or out of order fails the case.
struct BuilderCase
{
    const char *name;
    AttributeMap changes;
    std::string expected;
};

TEST(PostgreSQLConnectorBuilder, WritesThePartsInOrderAndKeepsOnlyItsKeys)
{
    // The credentials go between head and tail. Fetch is kept out of tail because the connection
    // string extras may supply it.
    const std::string head = "DRIVER={PostgreSQL Unicode};DATABASE=sales;SERVER=db.example;";
    const std::string tail = "PORT=5433;BoolsAsChar=0;LFConversion=0;UseDeclareFetch=0;";
    // Integrated authentication drops UID and PWD although both attributes are set, and the mode
    // prefer writes no sslmode part. A Fetch in the extras takes the place of the default 2048, so
    // the key is not written twice. A value holding a semicolon or a closing brace is wrapped in
    // braces with each closing brace doubled: a;b}c becomes {a;b}}c}. The DRIVER= text inside the
    // password therefore stays part of the password.
    const std::vector<BuilderCase> cases{
        {"plain", {}, head + "UID=ann;PWD=pw;" + tail + "Fetch=2048"},
        {"integrated", {{DataConnectionAttrs::attrAuthentication, PostgreSQLConstants::valueAuthIntegrated}},
            head + tail + "Fetch=2048"},
        {"require", {{DataConnectionAttrs::attrSSLMode, DataConnectionAttrs::valueSSLRequire}},
            head + "UID=ann;PWD=pw;" + tail + "Fetch=2048;sslmode=require"},
        {"other ssl mode", {{DataConnectionAttrs::attrSSLMode, u"prefer"}},
            head + "UID=ann;PWD=pw;" + tail + "Fetch=2048"},
        {"fetch in the extras", {{ODBCConstants::attrODBCConnectStringExtras, u"Fetch=100;Debug=1"}},
            head + "UID=ann;PWD=pw;" + tail + "Fetch=100;Debug=1"},
        {"user and password with braces and ;",
            {{DataConnectionAttrs::attrUsername, u"a;b}c"}, {DataConnectionAttrs::attrPassword, u"x};DRIVER={y"}},
            head + "UID={a;b}}c};PWD={x}};DRIVER={y};" + tail + "Fetch=2048"},
    };
    for (const BuilderCase &builderCase : cases) {
        SCOPED_TRACE(builderCase.name);
        AttributeMap attributes = BuilderAttributes();
        // Assigning through the index replaces a value the base map already has, such as the user
        // name, and adds a key it lacks, such as the SSL mode. An insert would leave the old user
        // name in place.
        for (const auto &[key, value] : builderCase.changes)
            attributes[key] = value;
        std::vector<TString> parts;
        // The builder changes attributes as well as filling parts, so both are made anew for each
        // case and both are checked afterwards.
        PostgreSQLODBCProtocol::PostgreSQLDSBuilder(attributes, parts, FixedLocator());
        EXPECT_EQ(Joined(parts).toUtf8(), builderCase.expected);
        EXPECT_EQ(attributes.count(u"unknown-key"), 0u);
        // The integrated case is the one that sets attrAuthentication. There the password must be
        // gone from the map itself, not merely left out of the string.
        EXPECT_EQ(attributes.count(DataConnectionAttrs::attrPassword),
            builderCase.changes.count(DataConnectionAttrs::attrAuthentication) ? 0u : 1u);
    }
}

// The path is quoted twice over. For libpq it stands in single quotes with its own quote escaped
// by a backslash, and the pqopt value around it stands in the braces of the ODBC connection
// string.
TEST(PostgreSQLConnectorBuilder, VerifyFullPassesTheModeAndTheCertificateAuthority)
{
    AttributeMap attributes = BuilderAttributes();
    attributes[DataConnectionAttrs::attrSSLMode] = DataConnectionAttrs::valueSSLVerify;
    std::vector<TString> parts;
    PostgreSQLODBCProtocol::PostgreSQLDSBuilder(attributes, parts, FixedLocator(), TPath(u"/tmp/it's/ca.pem"));
    // With fewer than two parts the unsigned subtraction gives an index out of range, and at()
    // throws instead of reading outside the vector.
    EXPECT_EQ(parts.at(parts.size() - 2), u"sslmode=verify-full");
    EXPECT_EQ(parts.back(), u"pqopt={sslrootcert='/tmp/it\\'s/ca.pem'}");
}

// A path through TPath never holds a backslash, so the quoting is tried on its own: libpq reads
// "\\" as one backslash, and an unescaped one before the closing quote would escape it.
TEST(PostgreSQLConnectorBuilder, LibpqQuotingEscapesQuotesAndBackslashes)
{
    // The C++ literals add an escaping layer of their own. The fifth value is two characters, a
    // backslash and a quote; each gains a backslash, and with the enclosing quotes the result has
    // six. An empty value still gives a pair of quotes, and blanks and equals signs need no escape
    // inside them.
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"", u"''"},
        {u"/tmp/ca.pem", u"'/tmp/ca.pem'"},
        {u"it's", u"'it\\'s'"},
        {u"C:\\certs\\", u"'C:\\\\certs\\\\'"},
        {u"\\'", u"'\\\\\\''"},
        {u"a b=c", u"'a b=c'"},
    };
    for (const auto &[value, quoted] : cases)
        EXPECT_EQ(PostgreSQLODBCProtocol::LibpqQuoted(TString(value)), TString(quoted)) << TString(value).toUtf8();
}

// Each text is percent-encoded before it is placed, so the separators left bare are the builder's
// own. The server's slash becomes %2F and cannot end the host, the database's question mark
// becomes %3F and cannot start the parameters, and the user's ampersand becomes %26 and cannot add
// one. A percent sign is itself encoded, as %25.
TEST(PostgreSQLConnectorJdbcUrl, HostileTextsStayInsideTheirPlaces)
{
    AttributeMap attributes = BuilderAttributes();
    attributes[DataConnectionAttrs::attrServer] = u"evil/host?ssl=false&";
    attributes[DataConnectionAttrs::attrDatabase] = u"db?user=root#x";
    attributes[DataConnectionAttrs::attrUsername] = u"a&b=c";
    attributes[DataConnectionAttrs::attrPassword] = u"p w%";
    attributes[DataConnectionAttrs::attrSSLMode] = DataConnectionAttrs::valueYesAttr;
    EXPECT_EQ(PostgreSQLJDBCProtocol::PostgreSQLJDBCURLBuilder(attributes).toUtf8(),
        "jdbc:postgresql://evil%2Fhost%3Fssl%3Dfalse%26:5433/db%3Fuser%3Droot%23x?user=a%26b%3Dc&password=p%20w%25&"
        "ssl=true");
    EXPECT_EQ(attributes.count(u"unknown-key"), 0u);

    // An empty port leaves out its colon too. With integrated authentication no parameter follows,
    // yet the question mark is still written, and the user name is erased from the map.
    AttributeMap integrated{{DataConnectionAttrs::attrServer, u"h"}, {DataConnectionAttrs::attrPort, u""},
        {DataConnectionAttrs::attrDatabase, u"d"}, {DataConnectionAttrs::attrUsername, u"u"},
        {DataConnectionAttrs::attrAuthentication, PostgreSQLConstants::valueAuthIntegrated}};
    EXPECT_EQ(PostgreSQLJDBCProtocol::PostgreSQLJDBCURLBuilder(integrated), u"jdbc:postgresql://h/d?");
    EXPECT_EQ(integrated.count(DataConnectionAttrs::attrUsername), 0u);
}

// Pointers are compared, so the function has to return the shared Singleton itself. The cases sit
// on both sides of the limits: 8.3.0 begins the 83 dialect and 8.4.22 still uses it, 8.2.9 falls
// to 82, and 7.2.99, just below 7.3.0, gets the base dialect.
TEST(PostgreSQLConnectorDialect, TheVersionPicksTheDialectAtTheBoundaries)
{
    const std::vector<std::pair<VersionNumber, const BaseDialect *>> cases{
        {VersionNumber(15, 4, 0), PostgreSQL90Dialect::Singleton()},
        {VersionNumber(9, 0, 0), PostgreSQL90Dialect::Singleton()},
        {VersionNumber(8, 4, 22), PostgreSQL83Dialect::Singleton()},
        {VersionNumber(8, 3, 0), PostgreSQL83Dialect::Singleton()},
        {VersionNumber(8, 2, 9), PostgreSQL82Dialect::Singleton()},
        {VersionNumber(7, 3, 0), PostgreSQL73Dialect::Singleton()},
        {VersionNumber(7, 2, 99), PostgreSQLDialect::Singleton()},
    };
    for (const auto &[version, dialect] : cases) {
        SCOPED_TRACE(version.GetAsString().toUtf8());
        EXPECT_EQ(PostgreSQLConnection::GetDialectForVersion(version), dialect);
    }
}

// Both keys are set first, so their absence from the result shows that the function held them back
// and not that they were never there.
TEST(PostgreSQLConnectorKeychain, TheSSLModeAndTheNativeChoiceNeverReachTheKeychain)
{
    AttributeMap attributes = BuilderAttributes();
    attributes[DataConnectionAttrs::attrSSLMode] = DataConnectionAttrs::valueSSLRequire;
    attributes[DataConnectionAttrs::attrNativeODBCProtocol] = DataConnectionAttrs::valueYesAttr;
    const AttributeMap unknown = PostgreSQLConnection::ExtractUnknownKeychainAttributes(attributes);
    EXPECT_EQ(unknown.count(DataConnectionAttrs::attrSSLMode), 0u);
    EXPECT_EQ(unknown.count(DataConnectionAttrs::attrNativeODBCProtocol), 0u);
}

} // namespace pgconnector_unit
