// The Sybase IQ connector over the scripted driver manager: both connection strings, the driver
// choice, the charset fall-back of the connect, the dialect by version, the properties and the
// collation, and the OLE DB catalogue.
#include "connectors/infrastructure/SybaseIQProvider.h"
#include "connectors/sybaseiq/SybaseIQDialect.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSource.h"
#include "tests/connectors/frame/FrameScriptedApi.h"
#include "tests/connectors/sqlserver/SQLServerScriptedApi.h"

#include <gtest/gtest.h>

namespace sybaseiq_unit {

using SQLServerTest::Result;
using SQLServerTest::T;
using SQLServerTest::TextColumn;

constexpr const char16_t *kCharsetRefused =
    u"[CorTest] Database server cannot convert data from/to character set \"UTF-8\"";
// Also the key of the scripted answer: SetVersion finds the entry to replace by comparing with
// this text.
constexpr const char16_t *kVersionQuery = u"PROPERTY('ProductVersion')";

// A Sybase IQ server: links whose string holds a refused text fail with the charset message.
class SybaseIQScriptedApi : public SQLServerTest::SQLServerScriptedApi
{
public:
    // The order of these answers matters: SetVersion inserts at the front, and the test of the
    // database properties erases an entry by its position.
    SybaseIQScriptedApi()
    {
        listedDriver = SybaseIQConstants::valueSybaseIQDriver;
        driverFile = u"libcortest-iq.so";
        dbmsName = u"Sybase IQ";
        SetVersion(u"15.1.0.5678");
        answers.push_back({u"DB_PROPERTY('Collation')", {{TextColumn(u"Collation")}, {{T(u"UTF8BIN")}}}});
        answers.push_back({u"'AccentSensitivity'", {{TextColumn(u"Collation")}, {{T(u"Ignore")}}}});
        answers.push_back({u"'CaseSensitivity'", {{TextColumn(u"Collation")}, {{T(u"UpperFirst")}}}});
    }

    // Drops the earlier version answer before it adds the new one, so repeated calls leave a
    // single entry. A test has to call it before connecting, because the dialect is chosen from
    // the version that the server reports.
    void SetVersion(const char16_t *version)
    {
        answers.erase(std::remove_if(answers.begin(), answers.end(),
                          [](const auto &answer) { return answer.first == kVersionQuery; }),
            answers.end());
        answers.insert(answers.begin(), {TString(kVersionQuery), {{TextColumn(u"PROPERTY")}, {{T(version)}}}});
    }

    // Fragments, not whole connection strings: a link fails when its string contains at least one
    // of them. While the list is empty, each link goes on to the base class.
    std::vector<TString> refusedTexts;

    // Statement texts in the order they were prepared. The text is added before the base class is
    // called, so a statement that fails to prepare is listed as well.
    std::vector<TString> prepared;
    SQLRETURN PrepareW(SQLHSTMT statement, SQLWCHAR *text, SQLINTEGER length) override
    {
        prepared.push_back(OdbcText::Out(text, length));
        return SQLServerScriptedApi::PrepareW(statement, text, length);
    }

    // No foreign keys.
    SQLRETURN ForeignKeysW(SQLHSTMT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT,
        SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT) override
    {
        // Clears what an earlier statement left behind, so that its columns and rows can't be read
        // as foreign keys.
        columns.clear();
        fetch = nullptr;
        return SQL_SUCCESS;
    }

    // A refused link returns before the base class sees it, so its string is recorded here. Tests
    // that count connectStrings therefore count the refused attempts too.
    SQLRETURN DriverConnectW(SQLHDBC connection, SQLHWND window, SQLWCHAR *text, SQLSMALLINT length, SQLWCHAR *out,
        SQLSMALLINT outLength, SQLSMALLINT *outWritten, SQLUSMALLINT driverCompletion) override
    {
        const TString string = OdbcText::Out(text, length);
        for (const TString &refused : refusedTexts) {
            if (string.contains(refused)) {
                connectStrings.push_back(string);
                // Set on the connection handle before SQL_ERROR is returned. This diagnostic sends
                // the connector on to its next charset, whereas the invalid password scripted in a
                // later test does not.
                diagnostics[connection] = {{u"HY000", -1001, kCharsetRefused}};
                return SQL_ERROR;
            }
        }
        return SQLServerScriptedApi::DriverConnectW(
            connection, window, text, length, out, outLength, outWritten, driverCompletion);
    }
};

// Sets no charset, driver or authentication mode, so the builders fall back to CHARSET=UTF-8,
// DRIVER={Sybase IQ} and Integrated=NO. Tests add just the attribute they are about.
AttributeMap IQAttributes()
{
    return AttributeMap{{DataConnectionAttrs::attrClass, SybaseIQConstants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"iq.test"}, {DataConnectionAttrs::attrPort, u"2638"},
        {DataConnectionAttrs::attrDatabase, u"iqdemo"}, {DataConnectionAttrs::attrUsername, u"dba"},
        {DataConnectionAttrs::attrPassword, u"Iq-Secret-3"}};
}

class SybaseIQScriptedTest : public FrameTest::ScriptedSessionTest<SybaseIQScriptedApi>
{
protected:
    // The map is taken by reference because the builder changes it: it drops unknown attributes,
    // erases the credentials of an integrated login and sets attrExpectedDriverVersion. Use a
    // fresh map for each build.
    static std::vector<TString> OdbcParts(AttributeMap &attributes)
    {
        std::vector<TString> parts;
        SybaseIQODBCProtocol::SybaseIQDSBuilder(attributes, parts);
        return parts;
    }
    static std::vector<TString> OledbParts(AttributeMap &attributes)
    {
        std::vector<TString> parts;
        SybaseIQSQLOLEDBProtocol::SybaseIQOLEDBDSBuilder(attributes, parts);
        return parts;
    }
    // When Connect throws, the caller gets no connection. Tests that look at the attributes after
    // a failed connect therefore create the connection themselves.
    RefCntPtr<SybaseIQConnection> Connected(const AttributeMap &attributes = IQAttributes())
    {
        RefCntPtr<SybaseIQConnection> connection(new SybaseIQConnection(attributes));
        connection->Connect(false);
        return connection;
    }
};

TEST_F(SybaseIQScriptedTest, BuildersWriteTheDriversPartsInOrder)
{
    AttributeMap odbc = IQAttributes();
    odbc[u"unrelated"] = TString(u"dropped");
    // The three closing braces follow from ODBC quoting. The value is
    // SharedMemory,TCPIP{host=iq.test;port=2638}; within a braced value a closing brace is
    // doubled, which gives two, and the third ends the value. The opening brace after TCPIP is not
    // doubled.
    const std::vector<TString> expected{u"DRIVER={Sybase IQ}", u"ServerName=iqdemo",
        u"CommLinks={SharedMemory,TCPIP{host=iq.test;port=2638}}}", u"CHARSET=UTF-8", u"Integrated=NO", u"UID=dba",
        u"PWD=Iq-Secret-3"};
    EXPECT_EQ(OdbcParts(odbc), expected);
    // The unknown attribute is gone from the map itself, not just left out of the parts.
    EXPECT_EQ(odbc.count(u"unrelated"), 0u);
    EXPECT_EQ(LookupString(odbc, DataConnectionAttrs::attrExpectedDriverVersion), u"Sybase IQ");

    AttributeMap oledb = IQAttributes();
    // Here the links are quoted with double quotes instead of braces, so the brace that closes
    // TCPIP stays single. The other parts and their order match the ODBC ones.
    const std::vector<TString> expectedOledb{u"DRIVER={Sybase IQ}", u"ServerName=iqdemo",
        u"CommLinks=\"SharedMemory,TCPIP{host=iq.test;port=2638}\"", u"CHARSET=UTF-8", u"Integrated=NO", u"UID=dba",
        u"PWD=Iq-Secret-3"};
    EXPECT_EQ(OledbParts(oledb), expectedOledb);
    EXPECT_EQ(LookupString(oledb, DataConnectionAttrs::attrExpectedDriverVersion), u"Sybase IQ");
}

TEST_F(SybaseIQScriptedTest, IntegratedLoginInAnyCaseDropsUserAndPassword)
{
    for (const char16_t *mode : {u"integrated", u"INTEGRATED", u"Integrated"}) {
        AttributeMap odbc = IQAttributes();
        odbc[DataConnectionAttrs::attrAuthentication] = TString(mode);
        // Copied before OdbcParts runs, because that call erases the user and the password. A
        // later copy would let the OLE DB check pass on a map that was already stripped.
        AttributeMap oledb = odbc;
        const std::vector<TString> parts = OdbcParts(odbc);
        // Being the last part matters: with a normal login UID and PWD come after Integrated=NO,
        // so nothing may follow Integrated=YES.
        EXPECT_EQ(parts.back(), u"Integrated=YES");
        EXPECT_EQ(odbc.count(DataConnectionAttrs::attrUsername), 0u);
        EXPECT_EQ(odbc.count(DataConnectionAttrs::attrPassword), 0u);
        EXPECT_EQ(OledbParts(oledb).back(), u"Integrated=YES");
        EXPECT_EQ(oledb.count(DataConnectionAttrs::attrPassword), 0u);
    }
}

TEST_F(SybaseIQScriptedTest, TheCharsetPartFollowsTheNegotiatedCharset)
{
    // An empty charset counts as not negotiated yet and gives UTF-8. The default charset writes no
    // part at all, which nullptr stands for, while none is written out as CHARSET=none. Another
    // name, such as cp1252, is passed through as it is.
    const std::vector<std::pair<const char16_t *, const char16_t *>> cases{{u"", u"CHARSET=UTF-8"},
        {SybaseIQConstants::valueCharsetDefault, nullptr}, {SybaseIQConstants::valueCharsetNone, u"CHARSET=none"},
        {u"cp1252", u"CHARSET=cp1252"}};
    for (const auto &[charset, part] : cases) {
        for (const bool oledb : {false, true}) {
            AttributeMap attributes = IQAttributes();
            attributes[SybaseIQConstants::attrExpectedCharset] = TString(charset);
            const std::vector<TString> parts = oledb ? OledbParts(attributes) : OdbcParts(attributes);
            const auto found = std::find_if(
                parts.begin(), parts.end(), [](const TString &each) { return each.startsWith(u"CHARSET="); });
            // A missing part is compared as an empty string, so it shows up as a failed
            // expectation instead of a read through end().
            if (part)
                EXPECT_EQ(found != parts.end() ? *found : TString(), TString(part)) << TString(charset).toUtf8();
            else
                EXPECT_EQ(found, parts.end()) << TString(charset).toUtf8();
        }
    }
}

TEST_F(SybaseIQScriptedTest, ExtrasWithTheirOwnCharsetOrDriverReplaceThoseParts)
{
    AttributeMap attributes = IQAttributes();
    // The driver comes second in the extras but still ends up as the first part, and its braces
    // are gone. CHARSET=cp850 takes the place of CHARSET=UTF-8 instead of joining it. LOG has no
    // counterpart among the built parts and goes to the end.
    attributes[ODBCConstants::attrODBCConnectStringExtras] = TString(u"CHARSET=cp850;DRIVER={SQL Anywhere 12};LOG=x");
    const std::vector<TString> parts = OdbcParts(attributes);
    EXPECT_EQ(parts.front(), u"DRIVER=SQL Anywhere 12");
    EXPECT_NE(std::find(parts.begin(), parts.end(), TString(u"CHARSET=cp850")), parts.end());
    EXPECT_EQ(std::count_if(parts.begin(), parts.end(), [](const TString &p) { return p.startsWith(u"CHARSET="); }), 1);
    EXPECT_EQ(parts.back(), u"LOG=x");
}

TEST_F(SybaseIQScriptedTest, ServersAndPortsThatWouldAddLinkParametersAndNulsAreRefused)
{
    // Server and port are written inside TCPIP{host=...;port=...}, where a brace or a semicolon
    // would end the group or begin another parameter: h};LINKS=x would close it right after
    // host=h. The password lies outside that group and is refused for its NUL, which is added as a
    // separate character because a plain literal would stop there.
    const std::vector<std::pair<const char16_t *, TString>> cases{{DataConnectionAttrs::attrServer, u"h};LINKS=x"},
        {DataConnectionAttrs::attrServer, u"h{x"}, {DataConnectionAttrs::attrPort, u"1;x"},
        {DataConnectionAttrs::attrPort, u"26}38"}, {DataConnectionAttrs::attrPassword, TString(u"p") + u'\0' + u"w"}};
    for (const auto &[attribute, value] : cases) {
        for (const bool oledb : {false, true}) {
            AttributeMap attributes = IQAttributes();
            attributes[attribute] = value;
            const std::size_t listedBefore = m_api.connectStrings.size();
            try {
                oledb ? OledbParts(attributes) : OdbcParts(attributes);
                ADD_FAILURE() << "built for " << TString(attribute).toUtf8();
            } catch (const DataSourceException &failure) {
                EXPECT_EQ(failure.GetType(), 4);
            }
            EXPECT_EQ(m_api.connectStrings.size(), listedBefore);
        }
    }
    // An address and a host name with the usual characters pass.
    AttributeMap attributes = IQAttributes();
    attributes[DataConnectionAttrs::attrServer] = TString(u"10.0.0.7");
    // Index 2 is the CommLinks part, after DRIVER and ServerName. The dots of an address need no
    // quoting.
    EXPECT_EQ(OdbcParts(attributes)[2], u"CommLinks={SharedMemory,TCPIP{host=10.0.0.7;port=2638}}}");
}

TEST(SybaseIQDriverMatch, RequestedWhenInstalledElseTheFirstCandidateElseEmptyWithALine)
{
    FrameTest::PlatformLog log;
    // Other is installed but is not one of the connector's candidates, so it is chosen only when
    // it is requested by name.
    const std::set<TString> all{u"Adaptive Server IQ", u"SQL Anywhere 12", u"Sybase IQ", u"Other"};
    // Adaptive Server IQ comes first in alphabetical order, yet Sybase IQ wins, so the connector's
    // own order decides. Together with the next cases that order is Sybase IQ, Adaptive Server IQ,
    // SQL Anywhere 12.
    EXPECT_EQ(SybaseIQConnection::MatchDriver(all, TString()), u"Sybase IQ");
    EXPECT_EQ(SybaseIQConnection::MatchDriver(all, TString(u"Other")), u"Other");
    EXPECT_EQ(SybaseIQConnection::MatchDriver({u"SQL Anywhere 12", u"Adaptive Server IQ"}, TString(u"Missing")),
        u"Adaptive Server IQ");
    EXPECT_EQ(SybaseIQConnection::MatchDriver({u"SQL Anywhere 12"}, TString()), u"SQL Anywhere 12");
    // Checked before the last match, to show that falling back to another candidate, even from a
    // missing requested driver, logs nothing. The line appears once no candidate is left.
    EXPECT_EQ(log.LinesWith("Unable to locate"), 0);
    EXPECT_EQ(SybaseIQConnection::MatchDriver({u"Other"}, TString()), u"");
    EXPECT_EQ(log.LinesWith("SybaseIQConnection: Unable to locate any of the expected Sybase IQ drivers."), 1);
}

TEST(SybaseIQStatics, MagicNumbersKeychainAndSupportedDrivers)
{
    const RefCntPtr<SybaseIQConnection> connection(new SybaseIQConnection(IQAttributes()));
    EXPECT_EQ(connection->GetMagicNumber(3), 250000);
    EXPECT_EQ(connection->GetMagicNumber(5), 250000);
    // The qualified call runs the base class's version, so this shows that number 4 is passed
    // through while 3 and 5 have values of their own.
    EXPECT_EQ(connection->GetMagicNumber(4), SybaseIQConnection(IQAttributes()).ConnectorConnection::GetMagicNumber(4));
    EXPECT_EQ(connection->GetTestV1TablePrefix(), u"test");

    AttributeMap attributes = IQAttributes();
    attributes[SybaseIQConstants::attrExpectedCharset] = TString(u"UTF-8");
    attributes[DataConnectionAttrs::attrExpectedDriverVersion] = TString(u"Sybase IQ");
    attributes[DataConnectionAttrs::attrNativeODBCProtocol] = TString(u"no");
    // Edits the map in place. The connector itself writes the charset while connecting and the
    // driver version while building the parts; both are taken out here, along with the choice of
    // protocol.
    SybaseIQConnection::ExtractUnknownKeychainAttributes(attributes);
    EXPECT_EQ(attributes.count(SybaseIQConstants::attrExpectedCharset), 0u);
    EXPECT_EQ(attributes.count(DataConnectionAttrs::attrExpectedDriverVersion), 0u);
    EXPECT_EQ(attributes.count(DataConnectionAttrs::attrNativeODBCProtocol), 0u);

    // Three drivers come back although the argument is empty, and their minimum version of 0.0.0
    // rules out no version.
    const auto drivers = SybaseIQODBCProtocol::EnumerateSupportedDrivers({});
    ASSERT_EQ(drivers.size(), 3u);
    for (const auto &driver : drivers)
        EXPECT_EQ(driver.minimumVersion, VersionNumber(0, 0, 0));
}

TEST_F(SybaseIQScriptedTest, ConnectsWithUTF8FirstAndLogsTheVersion)
{
    const RefCntPtr<SybaseIQConnection> connection = Connected();
    // IQAttributes has no charset, so this value was written by the connect: the charset that
    // worked stays with the connection.
    EXPECT_EQ(connection->GetConnectionAttribute(SybaseIQConstants::attrExpectedCharset), u"UTF-8");
    EXPECT_EQ(m_log.LinesWith("Connected to Sybase IQ version \"15.1.0.5678\", recognized as \"15.1.0.5678\""), 1)
        << m_log.Text();
    EXPECT_EQ(m_log.LinesWith("switching to default charset"), 0);
    EXPECT_NE(dynamic_cast<const SybaseIQ151Dialect *>(connection->GetDialect()), nullptr);
    ASSERT_FALSE(m_api.connectStrings.empty());
    // Only the first string is checked, since the order of the attempts is the point here and not
    // how many links a connect opens.
    EXPECT_TRUE(m_api.connectStrings.front().contains(u"CHARSET=UTF-8"));
    // A charset already set is where the connect starts.
    AttributeMap attributes = IQAttributes();
    attributes[SybaseIQConstants::attrExpectedCharset] = TString(SybaseIQConstants::valueCharsetDefault);
    // Cleared so that front() is the first string of the second connection. The default charset
    // shows as a string without a CHARSET part.
    m_api.connectStrings.clear();
    Connected(attributes);
    ASSERT_FALSE(m_api.connectStrings.empty());
    EXPECT_FALSE(m_api.connectStrings.front().contains(u"CHARSET="));
}

TEST_F(SybaseIQScriptedTest, ARefusedCharsetFallsBackToTheDefaultThenToNone)
{
    // Only strings that name UTF-8 are refused. The default attempt has no CHARSET part and gets
    // through, so the fall-back stops there and never reaches none.
    m_api.refusedTexts = {u"CHARSET=UTF-8"};
    RefCntPtr<SybaseIQConnection> connection = Connected();
    EXPECT_EQ(connection->GetConnectionAttribute(SybaseIQConstants::attrExpectedCharset), u"default");
    EXPECT_EQ(m_log.LinesWith("SybaseIQConnection: Unable to connect with the requested charset translation, "
                              "switching to default charset."),
        1);
    EXPECT_EQ(m_log.LinesWith("disabling charset translation"), 0);
    EXPECT_TRUE(connection->IsConnected());

    // Refused with every charset: none, and the real connect follows without a third test.
    m_pool->CloseAllProtocols();
    // Integrated=NO is in each string built from IQAttributes, so this entry refuses the attempts
    // whatever their charset. The pool was closed first so that no session from the first half can
    // serve the new connection.
    m_api.refusedTexts = {u"CHARSET=UTF-8", u"Integrated=NO"};
    m_api.connectStrings.clear();
    connection = new SybaseIQConnection(IQAttributes());
    EXPECT_THROW(connection->Connect(false), CorvaneException);
    // The attribute is already none when the connect throws, since it is set before the real
    // connect and not after a success.
    EXPECT_EQ(connection->GetConnectionAttribute(SybaseIQConstants::attrExpectedCharset), u"none");
    EXPECT_EQ(m_log.LinesWith("SybaseIQConnection: Unable to connect with the default charset translation, "
                              "disabling charset translation."),
        1);
    // UTF-8, default, then the real connect with none.
    ASSERT_EQ(m_api.connectStrings.size(), 3u);
    // CHARSET=none appears for the first time in the real connect, so it is that link's failure
    // that Connect throws.
    EXPECT_TRUE(m_api.connectStrings.back().contains(u"CHARSET=none"));
}

TEST_F(SybaseIQScriptedTest, AnotherFailureIsLeftToTheRealConnectWhichNamesTheServer)
{
    // Fails the links with a message that has nothing to do with the charset, unlike refusedTexts.
    m_api.connectResult = SQL_ERROR;
    m_api.connectDiagnostics = {{u"28000", -103, u"[CorTest] Invalid user ID or password"}};
    const RefCntPtr<SybaseIQConnection> connection(new SybaseIQConnection(IQAttributes()));
    try {
        connection->Connect(false);
        ADD_FAILURE() << "connected";
    } catch (const CorvaneException &failure) {
        // The outer message is the localized text with the server's name filled in. The driver's
        // own words are found only in the concatenated messages, so both are checked.
        EXPECT_EQ(failure.GetMessage(), TString(LookupTFmtStr(869862986).arg(TString(u"iq.test"))));
        EXPECT_TRUE(failure.GetConcatenatedMessages().contains(u"Invalid user ID or password"));
    }
    EXPECT_EQ(m_log.LinesWith("charset translation"), 0);
    // The charset stays at UTF-8 because the failure was not a refused charset; no other one is
    // tried.
    EXPECT_EQ(connection->GetConnectionAttribute(SybaseIQConstants::attrExpectedCharset), u"UTF-8");
}

TEST_F(SybaseIQScriptedTest, ServersBefore151GetTheFirstDialectAndNoCollationProperties)
{
    // The version is below 15.1 although it ends in 9: the second number decides, 0 against 1, and
    // the third is not reached.
    m_api.SetVersion(u"15.0.9");
    const RefCntPtr<SybaseIQConnection> connection = Connected();
    const auto *dialect = connection->GetDialect();
    EXPECT_NE(dynamic_cast<const SybaseIQDialect *>(dialect), nullptr);
    // The first cast alone would not rule out the 15.1 dialect, so its absence is checked
    // separately.
    EXPECT_EQ(dynamic_cast<const SybaseIQ151Dialect *>(dialect), nullptr);
    connection->EnsureDefaultCollation();
    // The extended properties are not even asked for on such a server. The collation is known from
    // its name alone, and the scripted UTF8BIN makes it binary.
    EXPECT_EQ(m_api.Executed(u"DB_EXTENDED_PROPERTY"), 0);
    EXPECT_EQ(m_api.Executed(u"DB_PROPERTY('Collation')"), 1);
    EXPECT_TRUE(connection->GetDefaultCollation().IsBinary());
}

TEST_F(SybaseIQScriptedTest, DatabasePropertiesAreReadOncePerProtocolGroupEachUnderItsOwnKey)
{
    m_api.answers.push_back({u"DB_PROPERTY('Collation')", {{TextColumn(u"Collation")}, {{T(u"1252LATIN1")}}}});
    // Erases by position. SetVersion keeps the version answer at index 0, so index 1 leaves it
    // alone; changing the order in which the constructor adds its answers changes what is removed
    // here.
    m_api.answers.erase(m_api.answers.begin() + 1);
    // Each round uses a new connection, and the pool is closed in between. A value that is not
    // read again in the second round must therefore come from a store that outlives both the
    // connection and its sessions.
    for (int round = 0; round < 2; ++round) {
        const RefCntPtr<SybaseIQConnection> connection = Connected();
        connection->EnsureDefaultCollation();
        m_pool->CloseAllProtocols();
    }
    EXPECT_EQ(m_api.Executed(u"DB_PROPERTY('Collation')"), 1);
    // Each property is asked for once over both rounds, so none is answered with the stored value
    // of another. SortType is also asked only once, although no value is logged for it.
    for (const char16_t *property :
        {u"'AccentSensitivity'", u"'CaseSensitivity'", u"'PunctuationSensitivity'", u"'SortType'"})
        EXPECT_EQ(m_api.Executed(property), 1) << TString(property).toUtf8();
    EXPECT_EQ(m_api.LastWith(u"'AccentSensitivity'"), u"SELECT DB_EXTENDED_PROPERTY('Collation', 'AccentSensitivity')");
    // Two lines for one query: each connection logs the value, and the second takes it from the
    // store.
    EXPECT_EQ(m_log.LinesWith("SybaseIQConnection: AccentSensitivity: Ignore"), 2);
    EXPECT_EQ(m_log.LinesWith("SybaseIQConnection: CaseSensitivity: UpperFirst"), 2);
    EXPECT_EQ(m_log.LinesWith("SybaseIQConnection: SortType:"), 0);
}

TEST_F(SybaseIQScriptedTest, ServerVariablesAreReadEveryTimeAsOneLiteral)
{
    // The quote is doubled in the key because it is matched against the statement, where the name
    // Page'Size is written as the literal 'Page''Size'.
    m_api.answers.push_back({u"PROPERTY('Page''Size')", {{TextColumn(u"Page'Size")}, {{T(u"4096")}}}});
    const RefCntPtr<SybaseIQConnection> connection = Connected();
    EXPECT_EQ(connection->GetServerVariable(TString(u"Page'Size"), DT_STRING).GetString(), u"4096");
    EXPECT_EQ(connection->GetServerVariable(TString(u"Page'Size"), DT_STRING).GetString(), u"4096");
    // Two calls run two statements: unlike the database properties, server variables are not
    // stored between reads.
    EXPECT_EQ(m_api.Executed(u"SELECT PROPERTY('Page''Size')"), 2);
    EXPECT_EQ(m_log.LinesWith("server variable \"Page'Size\" = "), 2);
    // A failing one is the typed null.
    m_api.failures.push_back({u"'Broken'", {u"42000", -1, u"no such property"}});
    // The scripted error does not reach the caller as an exception, so a caller has to test the
    // result for null.
    EXPECT_TRUE(connection->GetServerVariable(TString(u"Broken"), DT_STRING).IsNull());
}

TEST_F(SybaseIQScriptedTest, TheOLEDBPathAsksNoProductVersionAndReadsSYSCATALOG)
{
    AttributeMap attributes = IQAttributes();
    // Turning native ODBC off is what makes the connection use SybaseIQSQLOLEDBProtocol, which the
    // cast below confirms.
    attributes[DataConnectionAttrs::attrNativeODBCProtocol] = TString(DataConnectionAttrs::valueNoAttr);
    // The schema statement contains this key and the FROM SYSCATALOG key below; the narrower one
    // is added first.
    m_api.answers.push_back({u"SELECT DISTINCT creator", {{TextColumn(u"creator")}, {{T(u"DBA")}, {T(u"sales")}}}});
    m_api.answers.push_back({u"FROM SYSCATALOG",
        {{TextColumn(u"creator"), TextColumn(u"tname"), TextColumn(u"tabletype")},
            {{T(u"DBA"), T(u"orders"), T(u"BASE")}}}});
    const RefCntPtr<SybaseIQConnection> connection = Connected(attributes);
    EXPECT_EQ(m_api.Executed(kVersionQuery), 0);
    auto *protocol = dynamic_cast<SybaseIQSQLOLEDBProtocol *>(connection->GetProtocol().GetPtr());
    ASSERT_NE(protocol, nullptr);

    std::vector<TString> schemas;
    protocol->EnumerateSchemas({}, schemas);
    EXPECT_EQ(schemas, (std::vector<TString>{u"DBA", u"sales"}));
    EXPECT_EQ(m_api.LastWith(u"DISTINCT"), u"SELECT DISTINCT creator FROM SYSCATALOG ORDER BY LOWER(creator)");

    // Without a schema attribute the statement has no WHERE clause and lists the tables of all
    // creators. The call further down adds the schema as a literal with its quote doubled, o'brien
    // becoming 'o''brien'.
    protocol->EnumerateTables({});
    EXPECT_EQ(m_api.LastWith(u"tname"), u"SELECT creator, tname, tabletype FROM SYSCATALOG ORDER BY creator, tname");
    const RefCntPtr<TupleSource> tables = protocol->EnumerateTables({{DataConnectionAttrs::attrSchema, u"o'brien"}});
    EXPECT_EQ(m_api.LastWith(u"tname"),
        u"SELECT creator, tname, tabletype FROM SYSCATALOG WHERE creator = "
        u"'o''brien' ORDER BY creator, tname");
    ASSERT_TRUE(tables && tables->HasMoreTuples());
}

TEST_F(SybaseIQScriptedTest, MetadataIsASelectOfTheWholeTableByQualifiedOrBareName)
{
    const RefCntPtr<SybaseIQConnection> connection = Connected();
    auto *protocol = dynamic_cast<SybaseIQODBCProtocol *>(connection->GetProtocol().GetPtr());
    ASSERT_NE(protocol, nullptr);
    std::vector<MetadataRecord> records;
    protocol->ReadMetadata(
        AttributeMap{{DataConnectionAttrs::attrSchema, u"DBA"}, {DataConnectionAttrs::attrTablename, u"or\"ders"}},
        records);
    ASSERT_FALSE(m_api.prepared.empty());
    // Identifiers are put in double quotes and an inner double quote is doubled, so or"ders
    // becomes "or""ders". The last prepared text is checked because connecting may have prepared
    // others before it.
    EXPECT_TRUE(m_api.prepared.back().contains(u"FROM \"DBA\".\"or\"\"ders\"")) << m_api.prepared.back().toUtf8();
    // Without a schema the table name stands alone, with no empty qualifier or dot before it.
    protocol->ReadMetadata(AttributeMap{{DataConnectionAttrs::attrTablename, u"orders"}}, records);
    EXPECT_TRUE(m_api.prepared.back().contains(u"FROM \"orders\"")) << m_api.prepared.back().toUtf8();
    EXPECT_EQ(m_log.LinesWith("SybaseIQODBCProtocol::ReadMetadataImpl: Begin ReadMetadataImpl"), 2);
}

TEST_F(SybaseIQScriptedTest, InsertsRunInTransactionsOfAtMostTenSeconds)
{
    // The connection is never opened: the insert options are worked out without a session.
    const RefCntPtr<SybaseIQConnection> connection(new SybaseIQConnection(IQAttributes()));
    const AttributeMap options = connection->InsertOptions({});
    EXPECT_EQ(LookupString(options, Protocol::attrTransaction), DataConnectionAttrs::valueYesAttr);
    // The limit is in milliseconds, so 10000 is ten seconds. Both options are filled in although
    // the caller passes none.
    EXPECT_EQ(LookupString(options, Protocol::attrTxnMaxMsec), u"10000");
}

} // namespace sybaseiq_unit
