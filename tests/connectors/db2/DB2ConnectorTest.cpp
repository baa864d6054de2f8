// The DB2 connector without a server: its tables of answers, the connection-string builder over
// a driver listing, and the platform, accelerator and collation probes over a protocol whose
// answers a test scripts (what no PostgreSQL look-alike does: a link lost during the probe, a
// country that is no number).
#include "connectors/db2/DB2Connection.h"
#include "connectors/db2/DB2Dialect.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordata/MemoryTupleSource.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cormixins/SQLODBCProtocol.h"
#include "tests/connectors/frame/FrameTestConnectors.h"
#include "tests/support/ScriptedProtocol.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace db2connector {

using namespace FrameTest;

// When this capability is customized, DetectOS takes its value as the answer, true for z/OS and
// false for Linux, Unix or Windows, and sends no probe.
constexpr int kServerIsZOS = 360;
// With this capability on, DetectZOSMedianSupport reports the appliance as present without running
// its SYSACCEL query.
constexpr int kAcceleratorKnown = 361;

// Answers statements by a text they hold: rows of one text column, or a failure of a type.
class AnsweringProtocol : public CorTest::ScriptedProtocol
{
public:
    // A set failureType wins over rows, because RunQueryImpl throws before it reads them. Empty
    // rows without a failure type stand for a query that succeeds and returns nothing.
    struct Answer
    {
        std::vector<TString> rows;
        std::optional<int> failureType;
    };

    explicit AnsweringProtocol(const AttributeMap &attributes)
        : ScriptedProtocol(new CorTest::ProtocolScript, attributes)
    { }

    // Searched in order, and the first marker found in the statement answers it, so a marker
    // shared by several statements must come after the more specific ones.
    std::vector<std::pair<TString, Answer>> answers;
    // Holds the refused statements too, in the order they were sent, until a test clears it.
    std::vector<TString> statements;
    // High enough for the queries that need a 9.0 server; a test lowers it to see them left out.
    VersionNumber version{11, 5};

    VersionNumber GetServerVersionNumber() override { return version; }
    RefCntPtr<TupleSource> RunQueryImpl(const RawQuery &query, const std::vector<MetadataRecord> &) override
    {
        const TString &sql = query.GetQueryString();
        // Recorded before the answers are searched, so that a statement which then throws still
        // counts in Ran.
        statements.push_back(sql);
        for (const auto &[marker, answer] : answers) {
            if (!sql.contains(marker))
                continue;
            if (answer.failureType)
                throw DataSourceException(TString(u"scripted refusal of ") + sql, *answer.failureType);
            MemoryTupleSource::Rows rows;
            for (const TString &text : answer.rows)
                rows.push_back(new Tuple({DataValue(GetBinaryCollation(), text)}));
            return new MemoryTupleSource({MetadataRecord(MetadataRecordClass::Column, u"VALUE", 0, DT_STRING)}, rows);
        }
        // A statement that matches no marker succeeds with an empty result of the same single
        // column. That lets the index test run CREATE INDEX without scripting an answer.
        return new MemoryTupleSource(
            {MetadataRecord(MetadataRecordClass::Column, u"VALUE", 0, DT_STRING)}, MemoryTupleSource::Rows());
    }
    // Counts statements, not occurrences: a statement that holds the marker twice adds one.
    int Ran(const TString &marker) const
    {
        int count = 0;
        for (const TString &sql : statements)
            count += sql.contains(marker) ? 1 : 0;
        return count;
    }
};

// A DB2 connection whose connect hands out the answering protocol and runs none of DB2's steps,
// so that a test calls them one by one.
class ProbedDB2Connection : public DB2Connection
{
public:
    explicit ProbedDB2Connection(RefCntPtr<AnsweringProtocol> protocol)
        : DB2Connection(AttributeMap{{DataConnectionAttrs::attrServer, u"db2.test"}}), m_protocol(std::move(protocol))
    { }

    using DB2Connection::IndexTableImpl;
    using DB2Connection::LoadDefaultCollation;

protected:
    // Every connect hands out the same protocol object, so answers and version changed through the
    // fixture's m_protocol take effect on the open connection. Building a new RefCntPtr from the
    // raw pointer relies on the count living in the object itself.
    ProtocolRef ConnectImpl(bool) override { return ProtocolRef(RefCntPtr<IProtocol>(m_protocol.get())); }

private:
    RefCntPtr<AnsweringProtocol> m_protocol;
};

class DB2ConnectorProbes : public ::testing::Test
{
protected:
    // Each test needs an open connection, because Protocol() reads the protocol that the connect
    // stored.
    void SetUp() override { m_connection.Connect(false); }

    const ProtocolRef &Protocol() const { return m_connection.GetProtocol(); }

    // Declared first, so it is built before the protocol and the connection and destroyed after
    // them.
    PlatformLog m_log;
    // Must stay above m_connection: members are initialized in the order of declaration, and the
    // connection's initializer copies this pointer.
    RefCntPtr<AnsweringProtocol> m_protocol{new AnsweringProtocol(AttributeMap())};
    ProbedDB2Connection m_connection{m_protocol};
};

TEST_F(DB2ConnectorProbes, ALinkLostDuringThePlatformProbeDecidesNothing)
{
    m_protocol->answers = {{u"VALUES 1", {{}, DataSourceExceptionTypes::kLinkFailure}}};
    try {
        m_connection.DetectOS(Protocol());
        ADD_FAILURE() << "no failure";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), DataSourceExceptionTypes::kLinkFailure);
    }
    // The lost link must not be taken for a refusal: a platform stored here would be reused by the
    // next call without asking the server.
    EXPECT_EQ(m_connection.GetServerOS(), DB2Connection::Unknown);
    // The next connect asks again, and a refusal then means z/OS, kept without asking.
    m_protocol->answers = {{u"VALUES 1", {{}, DataSourceExceptionTypes::kGeneral}}};
    EXPECT_EQ(m_connection.DetectOS(Protocol()), DB2Connection::ZOS);
    EXPECT_EQ(m_connection.DetectOS(Protocol()), DB2Connection::ZOS);
    // Two probes for three calls: the lost one and the refused one. The third call was answered
    // from the platform kept by the second.
    EXPECT_EQ(m_protocol->Ran(u"VALUES 1"), 2);
    EXPECT_EQ(m_log.LinesWith("DB2 appears to be running on Z/OS."), 1) << m_log.Text();
}

TEST_F(DB2ConnectorProbes, AnAnsweredProbeIsLinuxUnixOrWindows)
{
    m_protocol->answers = {{u"VALUES 1", {{u"1"}, std::nullopt}}};
    EXPECT_EQ(m_connection.DetectOS(Protocol()), DB2Connection::LUW);
    EXPECT_EQ(m_log.LinesWith("DB2 appears to be running on Linux, Unix, or Windows."), 1) << m_log.Text();
}

TEST_F(DB2ConnectorProbes, ACustomizedPlatformRunsNoProbe)
{
    m_connection.SetAllowableCustomizations();
    // Both values run on one connection, so the second round also shows that the z/OS answer of
    // the first is not kept over a changed customization.
    for (const bool zos : {true, false}) {
        m_connection.SetCapabilityCustomization(kServerIsZOS, zos);
        m_connection.SetCapability(kServerIsZOS, zos);
        EXPECT_EQ(m_connection.DetectOS(Protocol()), zos ? DB2Connection::ZOS : DB2Connection::LUW);
    }
    // No answer is scripted, so a probe would have succeeded unnoticed with an empty result; only
    // this count shows that none was sent.
    EXPECT_EQ(m_protocol->Ran(u"VALUES 1"), 0);
}

TEST_F(DB2ConnectorProbes, AZOSServerIsBinaryWithoutACollationQuery)
{
    // The refused probe is what makes the server z/OS; LoadDefaultCollation runs the detection
    // itself, as no test step calls DetectOS before it.
    m_protocol->answers = {{u"VALUES 1", {{}, DataSourceExceptionTypes::kGeneral}}};
    Collation collation = GetUnknownCollation();
    m_connection.LoadDefaultCollation(Protocol(), collation);
    EXPECT_EQ(collation, GetBinaryCollation());
    EXPECT_EQ(m_protocol->Ran(u"collationname_orderby"), 0);
    EXPECT_EQ(m_protocol->Ran(u"dbcfg"), 0);
    // A collation given stands: nothing is asked.
    Collation given(TString(u"LFR_RCA"));
    m_connection.LoadDefaultCollation(Protocol(), given);
    EXPECT_EQ(given.GetName(), TString(u"LFR_RCA"));
}

TEST_F(DB2ConnectorProbes, TheTerritoryAndCountryPickTheCollation)
{
    struct Case
    {
        const char *name;
        // An empty list here or in country is a query that returns no rows, which differs from one
        // row holding an empty text.
        std::vector<TString> territory;
        std::vector<TString> country;
        VersionNumber version;
        const char16_t *collation;
        // The country text is logged as no number.
        bool noNumber = false;
    };
    // With territory CA, country 2 gives LFR_RCA and country 1 gives LEN_RCA, so a country that is
    // no number shows its fallback to 1 in the name. 4294967298 is 2 to the 32nd plus 2: cut to 32
    // bits it would become 2 and wrongly give LFR_RCA. Missing rows use the defaults without a log
    // line, while an empty text is logged.
    const Case cases[] = {
        {"French Canada", {u"CA"}, {u"2"}, {11, 5}, u"LFR_RCA"},
        {"country with blanks", {u"CA"}, {u" 2 "}, {11, 5}, u"LFR_RCA"},
        {"no rows: the defaults", {}, {}, {11, 5}, u"LEN_RUS"},
        {"an empty country", {u"CA"}, {u""}, {11, 5}, u"LEN_RCA", true},
        {"a country with letters", {u"CA"}, {u"2x"}, {11, 5}, u"LEN_RCA", true},
        {"a country of letters", {u"CA"}, {u"abc"}, {11, 5}, u"LEN_RCA", true},
        {"a country beyond 32 bits", {u"CA"}, {u"4294967298"}, {11, 5}, u"LEN_RCA", true},
        {"a pair not in the table", {u"ZZ"}, {u"99"}, {11, 5}, u"LEN_RUS"},
        {"below 9.0 no configuration query", {u"CA"}, {u"2"}, {8, 2}, u"LEN_RUS"},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        m_protocol->version = entry.version;
        // The connection and protocol serve all cases, so the statements of the case before would
        // otherwise be counted again below.
        m_protocol->statements.clear();
        // The two markers tell the territory query from the country query; both read
        // sysibmadm.dbcfg, which is why the count below is 2 and not 1.
        m_protocol->answers = {{u"name = 'territory'", {entry.territory, std::nullopt}},
            {u"name = 'country'", {entry.country, std::nullopt}}};
        // The log keeps growing over the cases, so the new lines are found as a difference from
        // this count.
        const int noNumberLines = m_log.LinesWith("is no number; 1 is used.");
        Collation collation = GetUnknownCollation();
        // True even when only the defaults were used; false is kept for a refused query, as the
        // next test shows.
        EXPECT_TRUE(m_connection.DetectTerritoryCollation(collation));
        EXPECT_EQ(collation.GetName(), TString(entry.collation));
        EXPECT_EQ(m_protocol->Ran(u"sysibmadm.dbcfg"), entry.version >= VersionNumber(9, 0) ? 2 : 0);
        EXPECT_EQ(m_log.LinesWith("is no number; 1 is used.") - noNumberLines, entry.noNumber ? 1 : 0) << m_log.Text();
        if (entry.noNumber) {
            // The whole log is searched, yet 1 is right because each rejected country text occurs
            // in one case only. The front() call needs a row, which every case marked noNumber
            // has.
            EXPECT_EQ(m_log.LinesWith(
                          "DB2Connection: country \"" + entry.country.front().toUtf8() + "\" is no number; 1 is used."),
                1)
                << m_log.Text();
        }
    }
}

TEST_F(DB2ConnectorProbes, ARefusedConfigurationQueryLeavesTheCollation)
{
    // This marker lies in both configuration queries, so whichever is sent first is refused.
    m_protocol->answers = {{u"sysibmadm.dbcfg", {{}, DataSourceExceptionTypes::kGeneral}}};
    Collation collation = GetUnknownCollation();
    EXPECT_FALSE(m_connection.DetectTerritoryCollation(collation));
    EXPECT_EQ(collation, GetUnknownCollation());
    EXPECT_EQ(m_log.LinesWith("DB2Connection:  Unable to discover collation."), 1) << m_log.Text();
}

TEST_F(DB2ConnectorProbes, TheUserTablesCollationDecidesFirst)
{
    struct Case
    {
        std::vector<TString> rows;
        bool binary;
    };
    // IDENTITY and BINARY settle the collation as binary. Another name, or no row at all, returns
    // false and must not leave the collation binary.
    const Case cases[] = {{{u"IDENTITY"}, true}, {{u"BINARY"}, true}, {{u"SYSTEM_819_US"}, false}, {{}, false}};
    for (const Case &entry : cases) {
        m_protocol->answers = {{u"syscat.tables", {entry.rows, std::nullopt}}};
        Collation collation = GetUnknownCollation();
        EXPECT_EQ(m_connection.DetectCollationFromSystemTable(Protocol(), collation), entry.binary);
        EXPECT_EQ(collation == GetBinaryCollation(), entry.binary);
    }
}

TEST_F(DB2ConnectorProbes, TheAcceleratorQueryIsSkippedWhenItsCapabilityIsOn)
{
    m_protocol->answers = {{u"SYSACCEL", {{}, DataSourceExceptionTypes::kGeneral}}};
    m_connection.DetectZOSMedianSupport();
    EXPECT_EQ(m_log.LinesWith("No IDAA appliance detected. Using base DB2 z/OS dialect."), 1) << m_log.Text();
    m_connection.SetCapability(kAcceleratorKnown, true);
    m_connection.DetectZOSMedianSupport();
    // The one query comes from the first call; the second call, made with the capability on, adds
    // none.
    EXPECT_EQ(m_protocol->Ran(u"SYSACCEL"), 1);
    // The earlier line also contains "IDAA appliance detected.", so the words after it are needed
    // to tell the two messages apart.
    EXPECT_EQ(m_log.LinesWith("IDAA appliance detected. Adding support for additional functions."), 1);
}

TEST_F(DB2ConnectorProbes, AnIndexIsNamedLikeATemporaryTableNotAsAsked)
{
    const QualifiedName table({TString(DB2Constants::valueSessionSchema), TString(u"T")});
    const std::vector<FieldName> fields{FieldName(QualifiedName({u"a"})), FieldName(QualifiedName({u"b"}))};
    // The fields come back as given, although the name asked for is dropped in favour of a
    // generated one that starts with an underscore.
    EXPECT_EQ(m_connection.IndexTableImpl(table, TString(u"AskedName"), {}, fields), fields);
    EXPECT_EQ(m_connection.IndexTableImpl(table, TString(u"AskedName"), {}, fields), fields);
    // An ASSERT, because the checks below index the first two statements.
    ASSERT_EQ(m_protocol->Ran(u"CREATE INDEX \"_"), 2);
    EXPECT_EQ(m_protocol->Ran(u"AskedName"), 0);
    // Table and fields are the same in both calls, so the statements can differ only in the
    // generated index name.
    EXPECT_NE(m_protocol->statements[0], m_protocol->statements[1]);
    EXPECT_TRUE(m_protocol->statements[0].endsWith(u" ON \"SESSION\".\"T\" (\"a\", \"b\")"))
        << m_protocol->statements[0].toUtf8();
}

TEST(DB2Connector, TemporaryTablesLieInTheSessionSchemaEitherWay)
{
    const DB2Connection connection{AttributeMap()};
    // The cast gives the list one element type: a bare nullptr beside the string literals would
    // stop its deduction.
    for (const char16_t *schema : {static_cast<const char16_t *>(nullptr), u"", u"work"}) {
        SCOPED_TRACE(schema ? TString(schema).toUtf8() : "none");
        const QualifiedName name = connection.GenerateTempTableName(TString(u"Temp"), false, schema);
        ASSERT_EQ(name.GetComponents().size(), 2u);
        EXPECT_EQ(name.GetComponents()[0], TString(DB2Constants::valueSessionSchema));
        // The name asked for becomes a prefix, followed by an underscore and a generated part.
        EXPECT_TRUE(name.GetLeafValue().startsWith(u"Temp_"));
    }
    // Names do not repeat.
    EXPECT_NE(connection.GenerateTempTableName(TString(), false, nullptr),
        connection.GenerateTempTableName(TString(), false, nullptr));
}

TEST(DB2Connector, ItsAnswersTable)
{
    DB2Connection connection{AttributeMap()};
    EXPECT_EQ(connection.GetConnectionAttribute(DataConnectionAttrs::attrClass), TString(DB2Constants::valueClassAttr));
    // No connect has happened and no version is known, so the plain dialect stands, as it does for
    // version 0.0.0 below.
    EXPECT_EQ(connection.GetDialect(), DB2Dialect::Singleton());
    for (const auto &[capability, on] : std::vector<std::pair<int, bool>>{
             {11, true}, {45, true}, {79, true}, {14, false}, {33, false}, {74, false}, {75, false}, {92, false}})
        EXPECT_EQ(connection.HasCapability(capability), on) << capability;

    connection.SetAllowableCustomizations();
    for (int capability : {309, 310, 311, 312, 313, 314, kServerIsZOS, kAcceleratorKnown})
        EXPECT_EQ(connection.GetCustomizableCapabilities().count(capability), 1u) << capability;
    // The call must replace what the set holds; if it only added to it, this entry would survive
    // and the comparison fail.
    std::set<TString> names{TString(u"left over")};
    connection.GetAllowableProtocolCustomizations(names);
    EXPECT_EQ(names, SQLODBCProtocol::ListAllowableCustomizations());

    struct DialectCase
    {
        VersionNumber version;
        const BaseDialect *dialect;
    };
    // 9.5 still gets the plain dialect and 9.7 the newer one, which 11.5 keeps, so the switch lies
    // above 9.5 and no later than 9.7.
    for (const DialectCase &entry :
        {DialectCase{{0, 0, 0}, DB2Dialect::Singleton()}, DialectCase{{9, 5}, DB2Dialect::Singleton()},
            DialectCase{{9, 7}, DB2Cobra97Dialect::Singleton()}, DialectCase{{11, 5}, DB2Cobra97Dialect::Singleton()}})
        EXPECT_EQ(DB2Connection::GetDialectForVersion(entry.version), entry.dialect)
            << entry.version.GetAsString().toUtf8();
    EXPECT_EQ(connection.GetTestV1TablePrefix(), TString(u"test"));
}

TEST(DB2Connector, TheNativeProtocolChoiceNeverReachesTheKeychain)
{
    AttributeMap attributes{{DataConnectionAttrs::attrNativeODBCProtocol, u"yes"},
        {DataConnectionAttrs::attrServer, u"db2.test"}, {u"vendor-key", u"kept"}};
    // The call changes the map it is given: the native protocol entry is taken out of it and is
    // not passed on in the result either.
    const AttributeMap unknown = DB2Connection::ExtractUnknownKeychainAttributes(attributes);
    EXPECT_EQ(attributes.count(DataConnectionAttrs::attrNativeODBCProtocol), 0u);
    EXPECT_EQ(unknown.count(DataConnectionAttrs::attrNativeODBCProtocol), 0u);
    EXPECT_EQ(unknown.count(DataConnectionAttrs::attrServer), 0u);
}

TEST(DB2Connector, TheBuilderWritesTheDriversKeysInOrder)
{
    // The listing replaces the driver list while this object lives. The first entry is also an IBM
    // driver, but the builder prefers the DB2 ODBC DRIVER entry after it.
    const ScopedDriverListing listing(
        Listing64({u"IBM DATA SERVER DRIVER for ODBC - C", u"IBM DB2 ODBC DRIVER - DB2COPY1", u"Other Driver"}));
    // The password tries to end its own value and start a second DRIVER key. The builder wraps it
    // in braces and doubles the closing brace inside, so x};DRIVER={y is written as
    // {x}};DRIVER={y} and stays one value.
    AttributeMap attributes{{DataConnectionAttrs::attrClass, DB2Constants::valueClassAttr},
        {DataConnectionAttrs::attrServer, u"db2.test"}, {DataConnectionAttrs::attrDatabase, u"SAMPLE"},
        {DataConnectionAttrs::attrPort, u"50000"}, {DataConnectionAttrs::attrUsername, u"me"},
        {DataConnectionAttrs::attrPassword, u"x};DRIVER={y"}, {u"unknown-key", u"dropped"},
        {ODBCConstants::attrODBCConnectStringExtras, u"CurrentSchema=SALES"}};
    std::vector<TString> parts;
    DB2ODBCProtocol::DB2DSBuilder(attributes, parts);
    // The order is part of the check. Protocol=TCPIP is written without any attribute asking for
    // it, and the extras follow as the last part, unchanged.
    const std::vector<TString> expected{u"DRIVER=IBM DB2 ODBC DRIVER - DB2COPY1", u"Database=SAMPLE",
        u"Hostname=db2.test", u"Port=50000", u"Uid=me", u"Pwd={x}};DRIVER={y}", u"Protocol=TCPIP",
        u"CurrentSchema=SALES"};
    EXPECT_EQ(parts, expected);
    // The builder removes the key it does not know from the caller's map, besides leaving it out
    // of the parts.
    EXPECT_EQ(attributes.count(u"unknown-key"), 0u);
    EXPECT_EQ(DB2ODBCProtocol::DetectDriverBitness(attributes), DriverBitness(1));
}

TEST(DB2Connector, NoDriverIsAnErrorNamingTheClass)
{
    const ScopedDriverListing listing(Listing64({u"Other Driver"}));
    AttributeMap attributes{{DataConnectionAttrs::attrClass, DB2Constants::valueClassAttr}};
    std::vector<TString> parts;
    try {
        DB2ODBCProtocol::DB2DSBuilder(attributes, parts);
        ADD_FAILURE() << "built";
    } catch (const DataSourceException &failure) {
        EXPECT_NE(failure.GetMessage().find(u"db2"), TString::npos) << failure.GetMessage().toUtf8();
    }
    // The driver is looked up before anything is written, so a failure leaves no half-built string
    // behind.
    EXPECT_TRUE(parts.empty());
}

TEST(DB2Connector, TheIsolationReadBackTakesTheFirstRowsLevel)
{
    struct Case
    {
        std::vector<TString> rows;
        int level;
    };
    // The code is read without regard to case or trailing blanks, so "ur" gives 1 and "CS " gives
    // 2. Of the rows RR and UR the first decides, giving 4. No rows give 0, the same number as RS.
    const Case cases[] = {{{u"RS"}, 0}, {{u"ur"}, 1}, {{u"CS "}, 2}, {{u"RR", u"UR"}, 4}, {{}, 0}};
    PlatformLog log;
    for (const Case &entry : cases) {
        MemoryTupleSource::Rows rows;
        for (const TString &text : entry.rows)
            rows.push_back(new Tuple({DataValue(GetBinaryCollation(), text)}));
        const RefCntPtr<TupleSource> source(
            new MemoryTupleSource({MetadataRecord(MetadataRecordClass::Column, u"LEVEL", 0, DT_STRING)}, rows));
        EXPECT_EQ(DB2ODBCProtocol::IsolationLevelOf(source), entry.level);
    }
    // RS and an empty result both read as 0, so this line, logged once over all cases, is what
    // tells them apart.
    EXPECT_EQ(log.LinesWith("DB2ODBCProtocol::GetIsolationLevelViaSQL : Query returned no tuples"), 1) << log.Text();
}

} // namespace db2connector
