// The Amazon EMR connector on the scripted driver: Hive or Impala by the connection type, the
// ORDER BY limit of Impala servers before 2.0, the HiveServer2 check under the newer builder,
// and a refused link passed on with its log line.
#include "connectors/hive/HiveDialect.h"
#include "connectors/hive/ImpalaSelectInto.h"
#include "connectors/impala/ImpalaDialect.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"
#include "tests/connectors/hive/VendorConnectionFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace emr_connector_test {

namespace Attrs = DataConnectionAttrs;
using HiveTest::DriverList;

// Checks how an EMR connection takes on Hive or Impala behaviour from its connection type, when
// its SELECT INTO text gains a LIMIT, and when it turns down a HiveServer2 link itself. The first
// tests need no server and call static functions or a bare connection. The others install a driver
// list with UseDrivers, script the server's version in m_api and then connect, since dialect,
// capabilities and SQL text are settled by what the driver reports. Afterwards they read back the
// connect strings kept in m_api and the lines counted by m_log.
const DriverList kNewDrivers{{TString(AWSEMRConstants::valueHiveDriverName), TString(u"2.1.0")},
    {TString(AWSEMRConstants::valueImpalaDriverName), TString(u"2.0.0")}};

// The whole text has to be one number: a blank on either side, a plus sign or trailing letters
// give the default. 2147483648 is one above the 32-bit maximum and must also give the default;
// wrapped round it would be negative, and a negative limit drops the LIMIT clause.
TEST(EmrConnectorLimit, TheAttributeIsADecimal32BitNumberOrTheDefault)
{
    const struct
    {
        const char16_t *text;
        int32_t limit;
    } cases[] = {{u"500", 500}, {u"0", 0}, {u"-1", -1}, {u"2147483647", 2147483647},
        {u"abc", HiveConstants::sOrderByLimit}, {u"", HiveConstants::sOrderByLimit},
        {u" 500x", HiveConstants::sOrderByLimit}, {u" 500", HiveConstants::sOrderByLimit},
        {u"500 ", HiveConstants::sOrderByLimit}, {u"+500", HiveConstants::sOrderByLimit},
        {u"2147483648", HiveConstants::sOrderByLimit}, {u"-2147483649", HiveConstants::sOrderByLimit},
        {u"99999999999999999999", HiveConstants::sOrderByLimit}};
    for (const auto &row : cases)
        EXPECT_EQ(ImpalaSelectInto::ParseOrderByLimit(TString(row.text)), row.limit) << TString(row.text).toUtf8();
}

TEST(EmrConnectorConnection, TheClassCapabilitiesTestSetAndDialectFunction)
{
    // The attribute map is empty, so the class name read back next is supplied by the connection
    // itself and not by the caller.
    const AWSEMRConnection connection(AttributeMap{});
    EXPECT_EQ(connection.GetConnectionAttribute(Attrs::attrClass).toUtf8(), "awshadoophive");
    // The later settings of the list win over Hive's.
    const struct
    {
        int capability;
        bool on;
    } capabilities[] = {{17, false}, {20, true}, {147, true}, {289, true}, {14, false}, {26, false}, {27, false},
        {57, true}, {67, true}, {134, false}, {55, false}, {45, false}};
    for (const auto &row : capabilities)
        EXPECT_EQ(connection.HasCapability(row.capability), row.on) << row.capability;
    EXPECT_EQ(connection.GetTestV1SchemaName().toUtf8(), "testv1");
    EXPECT_EQ(connection.GetTestV1TablePrefix().toUtf8(), "testv1_");
    EXPECT_TRUE(connection.DriverSupportsHiveServer2());
    // HiveConnection would give these versions different dialects, for example the pre-0.12 one
    // for 0.6.0. EMR answers with the plain Hive dialect for all four. The function is static and
    // sees no connection type, so the Impala choice has to be tested on a connected object further
    // down.
    for (const VersionNumber &version :
        {VersionNumber(0, 6, 0), VersionNumber(0, 13, 0), VersionNumber(1, 2, 0), VersionNumber(2, 3, 0)})
        EXPECT_EQ(AWSEMRConnection::GetDialectForVersion(version), HiveDialect::Singleton())
            << version.GetAsString().toUtf8();

    // A second, non-const object, because SetAllowableCustomizations changes the connection it is
    // called on.
    AWSEMRConnection customizable(AttributeMap{});
    customizable.SetAllowableCustomizations();
    EXPECT_EQ(customizable.GetAllowableCustomizationNames().count(TString(Attrs::attrOrderByLimit)), 1u);
    EXPECT_EQ(customizable.GetAllowableCustomizationNames().count(TString(Attrs::attrConnectionType)), 1u);
}

class EmrConnectorScripted : public HiveTest::VendorConnectionFixture
{
protected:
    // Opens a fresh connection per call. The scripted version has to be set before Connect,
    // because the SELECT INTO text checked later depends on the version the server reported.
    RefCntPtr<AWSEMRConnection> Connect(const TString &type, const TString &serverVersion)
    {
        ForgetLinks();
        m_api.dbmsVersion = serverVersion;
        RefCntPtr<AWSEMRConnection> connection(new AWSEMRConnection(Attributes(AWSEMRConstants::valueClassAttr, type)));
        connection->Connect(false);
        return connection;
    }
    // Formats one fixed query, column a of t ordered by a into tmp, so that callers compare
    // nothing but the tail. The null arguments leave out the other clauses.
    static std::string SelectInto(const AWSEMRConnection &connection)
    {
        const TString from(u"t");
        const TString orderBy(u"a");
        const QualifiedName target(std::vector<TString>{TString(u"tmp")});
        const std::vector<TString> statements =
            connection.FormatSelectInto(TString(u"a"), {}, &from, nullptr, nullptr, nullptr, &orderBy, -1, 0, &target);
        // An ASSERT cannot stand in a function that returns a value, and EXPECT carries on after a
        // failure. The empty check in the return therefore keeps a missing statement from being
        // indexed.
        EXPECT_EQ(statements.size(), 1u);
        return statements.empty() ? std::string() : statements[0].toUtf8();
    }
};

TEST_F(EmrConnectorScripted, HiveOrImpalaByTheConnectionTypeWhateverTheVersion)
{
    UseDrivers(kNewDrivers);
    // The type alone decides. Impala 1.4.0 and 2.3.0 share one dialect, and Hive 0.6.0 gets the
    // plain one. The first row must stay a Hive row and the last an Impala row, because the
    // connect strings are checked at both ends after the loop.
    const struct
    {
        const char *name;
        const char16_t *type;
        const char16_t *version;
        bool impala;
    } cases[] = {
        {"HiveServer2 on Hive 1.2", u"2", u"1.2.0", false},
        {"HiveServer on an old Hive", u"1", u"0.6.0", false},
        {"no type", u"", u"0.13.0", false},
        {"an unknown type counts as Hive", u"hbase", u"0.13.0", false},
        {"Impala 1.4", u"impala", u"1.4.0", true},
        {"Impala 2.3", u"impala", u"2.3.0", true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const RefCntPtr<AWSEMRConnection> connection = Connect(TString(row.type), TString(row.version));
        ASSERT_TRUE(connection->IsConnected());
        // The casts give both branches of the conditional one common type, which two different
        // dialect classes would not have by themselves.
        const SQLDialect *expected = row.impala ? static_cast<const SQLDialect *>(ImpalaDialect::Singleton())
                                                : static_cast<const SQLDialect *>(HiveDialect::Singleton());
        EXPECT_EQ(connection->GetDialect(), expected);
        EXPECT_EQ(connection->GetBaseDialect(), expected);
        // These five capabilities are on for Impala and off for Hive; 135 is the reverse.
        for (int capability : {54, 53, 141, 46, 58})
            EXPECT_EQ(connection->HasCapability(capability), row.impala) << capability;
        EXPECT_EQ(connection->HasCapability(135), !row.impala);
    }
    // Each connect chose the driver of its type.
    ASSERT_EQ(m_api.connectStrings.size(), std::size(cases));
    // The size was asserted first because front and back need a non-empty list. A search with
    // rfind from position 0 can match just at the start, so a result of 0 means "begins with".
    EXPECT_EQ(m_api.connectStrings.front().toUtf8().rfind("DRIVER={Amazon Hive ODBC Driver};", 0), 0u);
    EXPECT_EQ(m_api.connectStrings.back().toUtf8().rfind("DRIVER={Amazon Impala ODBC Driver};", 0), 0u);
}

TEST_F(EmrConnectorScripted, BeforeImpalaTwoTheOrderByCarriesTheAttributesLimit)
{
    UseDrivers(kNewDrivers);
    const std::string plain = "SELECT a\nINTO `tmp`\nFROM t\nORDER BY a";
    // The rows share one connection and the attribute is never removed again, so "unset" has to
    // come first. No value means the attribute is left alone, which differs from setting it to an
    // empty text, though both end in the default.
    const struct
    {
        const char *name;
        std::optional<TString> limitText;
        const char *tail;
    } cases[] = {
        {"unset", std::nullopt, "\nLIMIT 1000000"},
        {"not a number", TString(u"abc"), "\nLIMIT 1000000"},
        {"empty", TString(), "\nLIMIT 1000000"},
        {"trailing text", TString(u" 500x"), "\nLIMIT 1000000"},
        {"beyond 32 bits", TString(u"2147483648"), "\nLIMIT 1000000"},
        {"a number", TString(u"500"), "\nLIMIT 500"},
        {"zero", TString(u"0"), ""},
        {"negative", TString(u"-1"), ""},
    };
    // The limit is set after this connect and still takes effect, so it is read each time a
    // statement is formatted. For example "500" gives LIMIT 500, "2147483648" does not parse and
    // gives LIMIT 1000000, and "0" parses but writes no clause.
    const RefCntPtr<AWSEMRConnection> connection = Connect(TString(HiveConstants::valueImpala), TString(u"1.4.0"));
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        if (row.limitText)
            connection->SetConnectionAttribute(Attrs::attrOrderByLimit, *row.limitText);
        EXPECT_EQ(SelectInto(*connection), plain + row.tail);
    }
}

TEST_F(EmrConnectorScripted, FromImpalaTwoAndForHiveTheDialectsPlainSelect)
{
    UseDrivers(kNewDrivers);
    // 2.0.0 is the first Impala version without the added limit. The Hive rows have versions below
    // 2.0 too, which shows that a low version without the Impala type is not enough.
    const struct
    {
        const char *name;
        const char16_t *type;
        const char16_t *version;
    } cases[] = {{"Impala at 2.0", u"impala", u"2.0.0"}, {"Impala 2.5", u"impala", u"2.5.0"},
        {"Hive 0.13", u"2", u"0.13.0"}, {"Hive below 0.7", u"1", u"0.6.0"}};
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const RefCntPtr<AWSEMRConnection> connection = Connect(TString(row.type), TString(row.version));
        // Set to a valid number on purpose: it would show up as LIMIT 500 if the attribute were
        // used here.
        connection->SetConnectionAttribute(Attrs::attrOrderByLimit, TString(u"500"));
        EXPECT_EQ(SelectInto(*connection), "SELECT a\nINTO `tmp`\nFROM t\nORDER BY a");
    }
}

TEST_F(EmrConnectorScripted, AnOldHiveDriverServesHiveServer2OnlyWithTheNewerBuilderOff)
{
    // A refusal takes three things together: the builder switched on, type "2", and a Hive driver
    // below 2.1.0. Rows two to four differ just in the type, and the first differs from the second
    // just in the switch. The version "x.y" counts as 0.0.0 and so falls below the minimum.
    const struct
    {
        const char *name;
        const char16_t *driverVersion;
        bool builderOn;
        const char16_t *type;
        bool refused;
    } cases[] = {
        {"old driver, builder off", u"1.5.0", false, u"2", false},
        {"old driver, builder on", u"1.5.0", true, u"2", true},
        {"old driver, builder on, HiveServer", u"1.5.0", true, u"1", false},
        {"old driver, builder on, Impala", u"1.5.0", true, u"impala", false},
        {"new-transport driver, builder on", u"2.1.0", true, u"2", false},
        {"a garbage version is 0.0.0", u"x.y", true, u"2", true},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        UseDrivers({{TString(AWSEMRConstants::valueHiveDriverName), TString(row.driverVersion)},
            {TString(AWSEMRConstants::valueImpalaDriverName), TString(u"2.0.0")}});
        if (row.builderOn)
            FeatureFlags::GetMutable().Enable(FeatureIds::kHiveTransportAndSSL);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kHiveTransportAndSSL);
        // Strings of earlier rows are dropped so that the counts below speak for this row alone.
        m_api.connectStrings.clear();
        // The log keeps growing over the rows, so the test compares with the count taken here. The
        // second refused row finds one line already present and expects two.
        const int warnings = m_log.LinesWith("This connection needs a driver of version 2.1.0 or later.");
        RefCntPtr<AWSEMRConnection> connection(
            new AWSEMRConnection(Attributes(AWSEMRConstants::valueClassAttr, TString(row.type))));
        if (!row.refused) {
            connection->Connect(false);
            EXPECT_TRUE(connection->IsConnected());
            EXPECT_EQ(m_api.connectStrings.size(), 1u);
            continue;
        }
        try {
            connection->Connect(false);
            ADD_FAILURE() << "connected";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 4);
            // The expected text is put together from the same string table entries as the real
            // one, with the minimum version as its first argument.
            EXPECT_EQ(failure.GetMessage().toUtf8(),
                TFormatString(LookupTStr(1741047487)).arg(u"2.1.0").arg(LookupTStr(173353000)).str().toUtf8());
        }
        // No connect string means the refusal came before the driver was asked for a link.
        EXPECT_TRUE(m_api.connectStrings.empty());
        EXPECT_EQ(m_log.LinesWith("This connection needs a driver of version 2.1.0 or later."), warnings + 1);
    }
}

TEST_F(EmrConnectorScripted, TheBuilderUsesTheTypesResolverAndWritesNoCertificate)
{
    UseDrivers(kNewDrivers);
    const AttributeMap impala = Attributes(AWSEMRConstants::valueClassAttr, TString(HiveConstants::valueImpala),
        TString(HiveConstants::valueAuthNone),
        {{Attrs::attrSSLMode, TString(u"require")}, {Attrs::attrSSLCert, TString(u"-----BEGIN CERTIFICATE-----")}});
    EXPECT_EQ(AWSEMRConnection::GetDriverResolver(impala), AWSEMRConnection::GetImpalaDriverResolver());
    EXPECT_EQ(AWSEMRConnection::GetDriverResolver(AttributeMap{}), AWSEMRConnection::GetHiveDriverResolver());
    EXPECT_EQ(AWSEMRProtocol::DetectDriverBitness(impala), DriverBitness64);
    // The builder takes the map by reference and may change it, so it works on a copy and the
    // original stays available for the comparisons below.
    AttributeMap built = impala;
    std::vector<TString> parts;
    AWSEMRProtocol::AWSEMRDSBuilder(built, parts);
    const std::string text = HiveTest::Joined(parts);
    // The prefix also fixes the order of the first keys: driver, server type, authentication.
    EXPECT_EQ(text.rfind("DRIVER={Amazon Impala ODBC Driver};HiveServerType=impala;AuthMech=none;", 0), 0u) << text;
    EXPECT_EQ(text.find("TrustedCerts"), std::string::npos) << text;
    // The normaliser is the builder's effect on the map.
    AttributeMap normalized = impala;
    AWSEMRProtocol::NormalizeConnectionInfo(normalized);
    EXPECT_EQ(normalized, built);
    // The certificate is left out of the connect string but stays in the map unchanged.
    EXPECT_EQ(LookupString(normalized, Attrs::attrSSLCert), LookupString(impala, Attrs::attrSSLCert));
}

TEST_F(EmrConnectorScripted, ARefusedLinkIsLoggedAndPassedOnUnchanged)
{
    UseDrivers(kNewDrivers);
    m_api.refuseSignIn = true;
    try {
        // The constructor opens the link itself, so the refusal is thrown out of this expression
        // and no Connect call is needed.
        RefCntPtr<AWSEMRProtocol> protocol(
            new AWSEMRProtocol(Attributes(AWSEMRConstants::valueClassAttr, TString(u"2"))));
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        // The driver's own text is searched for within the joined messages, which shows that it
        // survives to the caller.
        EXPECT_NE(failure.GetConcatenatedMessages().find(u"password authentication failed"), TString::npos)
            << failure.GetConcatenatedMessages().toUtf8();
    }
    EXPECT_EQ(m_log.LinesWith("AWSEMRProtocol: Unable to connect to the datasource via ODBC."), 1) << m_log.Text();
}

TEST_F(EmrConnectorScripted, AFailedConnectReleasesItsLink)
{
    UseDrivers(kNewDrivers);
    // A C++ object whose constructor throws never has its own destructor run, so the link must be
    // given back on the way out of the constructor. The helper gets the failing construction as a
    // callable, together with the log line it should leave.
    ExpectFailedConnectsReleaseTheLink(
        [&] {
            RefCntPtr<AWSEMRProtocol> protocol(
                new AWSEMRProtocol(Attributes(AWSEMRConstants::valueClassAttr, TString(u"2"))));
        },
        "warn: AWSEMRProtocol: Unable to connect to the datasource via ODBC.");
}

} // namespace emr_connector_test
