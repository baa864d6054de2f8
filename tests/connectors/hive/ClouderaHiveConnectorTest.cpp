// The Cloudera connector of the Hive class on the scripted driver: the driver gates before any
// connect, Impala's dialects by server version, the session's capabilities by driver, Impala's
// server time, the old drivers' connection string and the driver options' detectors.
#include "connectors/hive/HiveVariantDialects.h"
#include "connectors/impala/ImpalaDialect.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/cordata/ODBCConnectString.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TFormatString.h"
#include "tests/connectors/hive/VendorConnectionFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace cloudera_connector_test {

namespace Attrs = DataConnectionAttrs;
using DriverDetails = DataConnectionDiagnostics::DriverDetails;
using HiveTest::DriverList;

const TString kHiveDriver(HiveConstants::valueDriverName);
const TString kImpalaDriver(HiveConstants::valueImpalaDriverName);

// A null version leaves that driver out of the list altogether, which plays a machine where it is
// not installed; two nulls give an empty list.
DriverList Drivers(const char16_t *hiveVersion, const char16_t *impalaVersion)
{
    DriverList drivers;
    if (hiveVersion)
        drivers.emplace_back(kHiveDriver, TString(hiveVersion));
    if (impalaVersion)
        drivers.emplace_back(kImpalaDriver, TString(impalaVersion));
    return drivers;
}

class ClouderaHiveConnectorScripted : public HiveTest::VendorConnectionFixture
{
protected:
    // Hive and Impala connections share the same class attribute, and only the kind tells them
    // apart. ForgetLinks runs before each construction, so every row of a looping test starts from
    // the same point.
    RefCntPtr<ClouderaHiveConnection> Make(const TString &kind, const TString &auth = TString(u"none"))
    {
        ForgetLinks();
        return RefCntPtr<ClouderaHiveConnection>(
            new ClouderaHiveConnection(Attributes(HiveConstants::valueClassAttr, kind, auth)));
    }
};

// Rows are named after the gate they probe. Gate 1 covers the username-password and ssl sign-ins
// and wants Hive 2.5.2 or Impala 2.5.5. Gate 2 lets Impala through at exactly 1.2.0 or from 2.5.0,
// gate 3 wants Hive 2.5.0, and gate 4 wants Hive 2.6.0 while the feature is on. The order shows in
// "1b before 2": Impala 1.2.0 would pass gate 2, yet gate 1 refuses it first.
TEST_F(ClouderaHiveConnectorScripted, TheDriverGatesInOrderRefuseBeforeAnyConnect)
{
    // Hive's sign-in gate has a text of its own, but both Impala gates share one, so only the
    // version named and the log tag tell those two refusals apart: 2.5.5 with "info" against 2.5.0
    // with "warn".
    constexpr uint32_t kHive = 1741047487;
    constexpr uint32_t kHiveSignIn = 1190422751;
    constexpr uint32_t kImpala = 259098429;
    const struct
    {
        const char *name;
        const char16_t *kind;
        const char16_t *auth;
        const char16_t *hive;
        // Null means the driver is not listed; the Impala gate then reports it as 0.0.0, just as
        // it does a version it cannot read.
        const char16_t *impala;
        bool builderOn;
        // The refusal: its text, the version it names, the installed one (its third placeholder)
        // and its log tag; none: the connect goes ahead.
        uint32_t text;
        const char16_t *needed;
        // Null where the text has no place for the installed version, as with the kHive refusals.
        const char16_t *installed;
        const char *tag;
    } cases[] = {
        {"1a below", u"2", u"username-password", u"2.5.1", u"2.5.5", false, kHiveSignIn, u"2.5.2", u"2.5.1", "info"},
        {"1a at", u"2", u"username-password", u"2.5.2", u"2.5.5", false, 0, nullptr, nullptr, nullptr},
        {"1a by SSL", u"2", u"ssl", u"2.5.1", u"2.5.5", false, kHiveSignIn, u"2.5.2", u"2.5.1", "info"},
        {"1a a garbage version", u"2", u"username-password", u"abc", u"2.5.5", false, kHiveSignIn, u"2.5.2", u"0.0.0",
            "info"},
        {"1a other sign-in", u"2", u"none", u"2.5.1", u"2.5.5", false, 0, nullptr, nullptr, nullptr},
        {"1a Kerberos", u"2", u"kerberos", u"2.5.1", u"2.5.5", false, 0, nullptr, nullptr, nullptr},
        {"1b below", u"impala", u"username-password", u"2.6.0", u"2.5.4", false, kImpala, u"2.5.5", u"2.5.4", "info"},
        {"1b a garbage version", u"impala", u"ssl", u"2.6.0", u"n/a", false, kImpala, u"2.5.5", u"0.0.0", "info"},
        {"1b at by SSL", u"impala", u"ssl", u"2.6.0", u"2.5.5", false, 0, nullptr, nullptr, nullptr},
        {"1b before 2", u"impala", u"username-password", u"2.6.0", u"1.2.0", false, kImpala, u"2.5.5", u"1.2.0",
            "info"},
        {"2 exactly 1.2.0", u"impala", u"none", u"2.6.0", u"1.2.0", false, 0, nullptr, nullptr, nullptr},
        {"2 all components count", u"impala", u"none", u"2.6.0", u"1.2.0.1", false, kImpala, u"2.5.0", u"1.2.0.1",
            "warn"},
        {"2 below the new driver", u"impala", u"none", u"2.6.0", u"2.4.9", false, kImpala, u"2.5.0", u"2.4.9", "warn"},
        {"2 the new driver", u"impala", u"none", u"2.6.0", u"2.5.0", false, 0, nullptr, nullptr, nullptr},
        {"2 a garbage version", u"impala", u"none", u"2.6.0", u"abc", false, kImpala, u"2.5.0", u"0.0.0", "warn"},
        {"2 no driver", u"impala", u"none", u"2.6.0", nullptr, false, kImpala, u"2.5.0", u"0.0.0", "warn"},
        {"3 below", u"2", u"none", u"2.4.9", u"2.5.0", false, kHive, u"2.5.0", nullptr, "warn"},
        {"3 a garbage version", u"2", u"none", u"x", u"2.5.0", false, kHive, u"2.5.0", nullptr, "warn"},
        {"4 builder on", u"2", u"none", u"2.5.9", u"2.5.0", true, kHive, u"2.6.0", nullptr, "warn"},
        // A garbage version is no HiveServer2 driver either: refused before the transport gate.
        {"4 a garbage version", u"2", u"none", u"beta", u"2.5.0", true, kHive, u"2.5.0", nullptr, "warn"},
        {"4 builder off", u"2", u"none", u"2.5.9", u"2.5.0", false, 0, nullptr, nullptr, nullptr},
        {"4 new transport", u"2", u"none", u"2.6.0", u"2.5.0", true, 0, nullptr, nullptr, nullptr},
        {"HiveServer has no gate", u"1", u"username-password", u"1.0.0", nullptr, true, 0, nullptr, nullptr, nullptr},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        UseDrivers(Drivers(row.hive, row.impala));
        // The flag is set in both directions because it is not tied to the connection: a row that
        // turned it on would otherwise leave it on for the rows after it.
        if (row.builderOn)
            FeatureFlags::GetMutable().Enable(FeatureIds::kHiveTransportAndSSL);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kHiveTransportAndSSL);
        // Emptied for each row, so that the count of one after a connect and the empty list after
        // a refusal speak of this row alone.
        m_api.connectStrings.clear();
        const RefCntPtr<ClouderaHiveConnection> connection = Make(TString(row.kind), TString(row.auth));
        if (row.text == 0) {
            connection->Connect(false);
            EXPECT_TRUE(connection->IsConnected());
            EXPECT_EQ(m_api.connectStrings.size(), 1u);
            continue;
        }
        // The expected message is filled from the same looked-up text the connector uses, so the
        // test pins the choice of text and its arguments, not the wording. The arguments must be
        // added in placeholder order.
        TFormatString expected(LookupTStr(row.text));
        expected.arg(row.needed).arg(LookupTStr(173353000));
        if (row.installed)
            expected.arg(row.installed);
        const std::string message = expected.str().toUtf8();
        // The log may already hold this very line, since "1a below" and "1a by SSL" expect the
        // same message; the count before the connect is therefore compared with the count after
        // it.
        const int logged = m_log.LinesWith(std::string(row.tag) + ": " + message);
        try {
            connection->Connect(false);
            ADD_FAILURE() << "connected";
        } catch (const DataSourceException &failure) {
            EXPECT_EQ(failure.GetType(), 4);
            EXPECT_EQ(failure.GetMessage().toUtf8(), message);
            // The gates that know it name the installed driver's version.
            if (row.installed) {
                // The equality above would still hold if the text had no third placeholder,
                // because both sides would lack the version. This check catches that.
                EXPECT_NE(message.find(TString(row.installed).toUtf8()), std::string::npos) << message;
            }
        }
        // No connection string reached the driver manager, which proves the refusal came before
        // the connect and not from it.
        EXPECT_TRUE(m_api.connectStrings.empty());
        EXPECT_EQ(m_log.LinesWith(std::string(row.tag) + ": " + message), logged + 1) << m_log.Text();
    }
}

TEST_F(ClouderaHiveConnectorScripted, CapabilityThreeOFourSkipsTheGates)
{
    // Hive 2.4.0 is below the 2.5.0 that gate 3 demands, so this connect can succeed only because
    // the gates are skipped.
    UseDrivers(Drivers(u"2.4.0", nullptr));
    const RefCntPtr<ClouderaHiveConnection> connection = Make(TString(u"2"));
    // Has to be set before Connect, which is where the gates are applied.
    connection->SetCapability(304, true);
    connection->Connect(false);
    EXPECT_TRUE(connection->IsConnected());
}

TEST_F(ClouderaHiveConnectorScripted, ImpalaServersGetTheDialectOfTheirVersion)
{
    UseDrivers(Drivers(u"2.6.0", u"2.5.0"));
    const struct
    {
        const char16_t *version;
        const SQLDialect *dialect;
        // Capability 367 comes with the 2.3 dialect: off for 2.2.9, on for 2.3.0. The 2.12.0 row
        // shows that components compare as numbers, since as text "2.12" would sort before "2.3".
        bool capability367;
    } cases[] = {{u"1.4.0", ImpalaDialect::Singleton(), false}, {u"1.9.9", ImpalaDialect::Singleton(), false},
        {u"2.0.0", Impala2Dialect::Singleton(), false}, {u"2.2.9", Impala2Dialect::Singleton(), false},
        {u"2.3.0", Impala23Dialect::Singleton(), true}, {u"2.12.0", Impala23Dialect::Singleton(), true}};
    for (const auto &row : cases) {
        SCOPED_TRACE(TString(row.version).toUtf8());
        // Set before connecting, because the dialect is chosen from the version the server reports
        // during the connect.
        m_api.dbmsVersion = row.version;
        const RefCntPtr<ClouderaHiveConnection> connection = Make(TString(HiveConstants::valueImpala));
        connection->Connect(false);
        // Dialects are singletons, so comparing pointers is enough to tell one from another. The
        // base dialect has to follow the same choice.
        EXPECT_EQ(connection->GetDialect(), row.dialect);
        EXPECT_EQ(connection->GetBaseDialect(), row.dialect);
        EXPECT_EQ(connection->HasCapability(367), row.capability367);
        for (int on : {46, 53, 58})
            EXPECT_TRUE(connection->HasCapability(on)) << on;
        for (int off : {135, 368, 364})
            EXPECT_FALSE(connection->HasCapability(off)) << off;
    }
    // A Hive kind keeps the family's dialect by version and its capabilities.
    m_api.dbmsVersion = u"0.13.0";
    // The Impala driver stays listed here, yet the Hive kind gets a Hive dialect: the kind decides
    // the family and the server version only the member within it.
    const RefCntPtr<ClouderaHiveConnection> hive = Make(TString(u"2"));
    hive->Connect(false);
    EXPECT_EQ(hive->GetDialect(), HivePre11Dialect::Singleton());
    EXPECT_TRUE(hive->HasCapability(135));
    EXPECT_TRUE(hive->HasCapability(367));
}

// Only an Impala server before 2.0 gets a LIMIT after the ORDER BY. A readable limit is used as
// given, unreadable text such as "abc" falls back to 1000000, and -1 turns the clause off. Impala
// 2.0.0 and Hive ignore the attribute.
TEST_F(ClouderaHiveConnectorScripted, BeforeImpalaTwoTheOrderByCarriesTheLimit)
{
    UseDrivers(Drivers(u"2.6.0", u"2.5.0"));
    const struct
    {
        const char16_t *kind;
        const char16_t *version;
        // An empty optional leaves the attribute unset, which is different from setting it to an
        // empty text.
        std::optional<TString> limit;
        const char *tail;
        // The select list; an empty one selects every column.
        const char16_t *list = u"a";
    } cases[] = {{u"impala", u"1.4.0", TString(u"500"), "\nLIMIT 500"},
        {u"impala", u"1.4.0", TString(u"abc"), "\nLIMIT 1000000"}, {u"impala", u"1.4.0", TString(u"-1"), ""},
        {u"impala", u"2.0.0", TString(u"500"), ""}, {u"2", u"0.13.0", TString(u"500"), ""},
        {u"impala", u"1.4.0", TString(u"500"), "\nLIMIT 500", u""}, {u"impala", u"2.0.0", std::nullopt, "", u""}};
    const TString from(u"t");
    const TString orderBy(u"a");
    const QualifiedName target(std::vector<TString>{TString(u"tmp")});
    for (const auto &row : cases) {
        SCOPED_TRACE(TString(row.kind).toUtf8() + " " + TString(row.version).toUtf8());
        m_api.dbmsVersion = row.version;
        const RefCntPtr<ClouderaHiveConnection> connection = Make(TString(row.kind));
        connection->Connect(false);
        // Set after Connect, so the limit has to be looked up when the statement is formatted and
        // not remembered from the connect.
        if (row.limit)
            connection->SetConnectionAttribute(Attrs::attrOrderByLimit, *row.limit);
        const std::vector<TString> statements = connection->FormatSelectInto(
            TString(row.list), {}, &from, nullptr, nullptr, nullptr, &orderBy, -1, 0, &target);
        ASSERT_EQ(statements.size(), 1u);
        const std::string list = *row.list ? TString(row.list).toUtf8() : std::string("*");
        // The whole statement is compared, which pins the place of the limit after ORDER BY as
        // well as its number, and the "*" that stands in for an empty select list.
        EXPECT_EQ(statements[0].toUtf8(), "SELECT " + list + "\nINTO `tmp`\nFROM t\nORDER BY a" + row.tail);
    }
}

TEST_F(ClouderaHiveConnectorScripted, TheSessionCapabilitiesFollowTheDriver)
{
    const struct
    {
        const char *name;
        const char16_t *kind;
        const char16_t *connectedDriver;
        const char16_t *impalaListed;
        bool newDriver;
    } cases[] = {
        {"Hive, new driver", u"2", u"02.05.0000", u"2.5.0", true},
        {"Hive, older driver", u"1", u"02.01.0000", u"2.5.0", false},
        {"Impala, new driver", u"impala", u"01.00.0000", u"2.5.0", true},
        {"Impala, older driver", u"impala", u"02.09.0000", u"1.2.0", false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        UseDrivers(Drivers(u"2.6.0", row.impalaListed));
        m_api.driverVersion = row.connectedDriver;
        m_api.dbmsVersion = u"0.13.0";
        // The protocol is built directly, without a connection around it, so the capabilities read
        // below are the session's own and not those of a connection.
        const RefCntPtr<ClouderaHiveProtocol> protocol(
            new ClouderaHiveProtocol(Attributes(HiveConstants::valueClassAttr, TString(row.kind))));
        protocol->InitVersionCapabilities();
        const bool impala = TString(row.kind) == HiveConstants::valueImpala;
        const struct
        {
            int capability;
            // An empty optional expects the capability to be left unset, which is not the same as
            // being set to false. Capability 62, for instance, is set to false by a new driver and
            // not touched by an older one.
            std::optional<bool> expected;
        } capabilities[] = {{204, !row.newDriver}, {220, !row.newDriver}, {214, !row.newDriver}, {205, row.newDriver},
            {158, row.newDriver}, {248, row.newDriver}, {62, row.newDriver ? std::optional<bool>(false) : std::nullopt},
            {216, !row.newDriver && impala ? std::optional<bool>(true) : std::nullopt}, {304, false}, {151, true},
            {167, true}};
        for (const auto &entry : capabilities) {
            const std::optional<bool> value = protocol->GetCapability(entry.capability);
            if (entry.capability == 205 || entry.capability == 158 || entry.capability == 248) {
                // Set only by a new driver.
                EXPECT_EQ(value.value_or(false), *entry.expected) << entry.capability;
                continue;
            }
            // Compares the optionals themselves, so a capability that is unset does not pass for
            // one that is false.
            EXPECT_EQ(value, entry.expected) << entry.capability;
        }
    }
}

TEST_F(ClouderaHiveConnectorScripted, ImpalasServerTimeIsTheServersNow)
{
    UseDrivers(Drivers(u"2.6.0", u"2.5.0"));
    m_api.dbmsVersion = u"2.3.0";
    // The scripted answer is matched by the statement's text, so a differently worded query would
    // not receive this row.
    m_api.answers = {{u"SELECT NOW() AS col", HiveTest::Rows({TString(u"2026-12-17 10:11:12")})}};
    const RefCntPtr<ClouderaHiveConnection> impala = Make(TString(HiveConstants::valueImpala));
    impala->Connect(false);
    const DataValue time = impala->GetServerTime();
    EXPECT_EQ(time.GetDataType(), DT_DATETIME);
    EXPECT_FALSE(time.IsSpecial());
    EXPECT_EQ(m_api.Executed(TString(u"SELECT NOW() AS col")), 1);

    // Text that is no time is the special value, not a made-up time.
    m_api.answers = {{u"SELECT NOW() AS col", HiveTest::Rows({TString(u"soon")})}};
    // The text "soon" does not parse as a time; the call reports this through the value it returns
    // and does not throw.
    EXPECT_TRUE(impala->GetServerTime().IsSpecial(1));

    // A Hive kind asks nothing of the server without a table.
    const RefCntPtr<ClouderaHiveConnection> hive = Make(TString(u"2"));
    hive->Connect(false);
    EXPECT_TRUE(hive->GetServerTime().IsSpecial(1));
    // Still two, one for each of the Impala calls above: the Hive connection added none. Replacing
    // the answers did not reset the count.
    EXPECT_EQ(m_api.Executed(TString(u"SELECT NOW() AS col")), 2);
}

TEST_F(ClouderaHiveConnectorScripted, TheDetectorsAnswerFromTheChosenDrivers)
{
    const struct
    {
        const char16_t *hive;
        const char16_t *impala;
        bool advanced, hiveServer2, impalaSupport, newImpala, newTransport;
    } cases[] = {
        {nullptr, nullptr, false, false, false, false, false},
        {u"1.2.0", nullptr, true, false, false, false, false},
        {u"1.2.0.7", nullptr, true, false, false, false, false},
        {u"1.2.1", nullptr, false, false, false, false, false},
        {u"2.5.0", u"1.2.0", false, true, true, false, false},
        {u"2.6.0", u"1.2.0.1", false, true, false, false, true},
        {nullptr, u"2.4.9", false, false, false, false, false},
        {nullptr, u"2.5.0", false, false, true, true, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(
            TString(row.hive ? row.hive : u"-").toUtf8() + " " + TString(row.impala ? row.impala : u"-").toUtf8());
        // The detectors are static and take no arguments, so the driver list in use is their input
        // and has to be in place before they are called.
        UseDrivers(Drivers(row.hive, row.impala));
        EXPECT_EQ(ClouderaHiveConnection::DetectAdvancedConnectionTypes(), row.advanced);
        EXPECT_EQ(ClouderaHiveConnection::DetectHiveServer2Support(), row.hiveServer2);
        EXPECT_EQ(ClouderaHiveConnection::DetectImpalaSupport(), row.impalaSupport);
        EXPECT_EQ(ClouderaHiveConnection::DetectNewImpalaSupport(), row.newImpala);
        EXPECT_EQ(ClouderaHiveConnection::DriverHasNewThriftTransport(), row.newTransport);
        // The connection is never opened: the two questions are answered from the driver list
        // alone, and a connection of a Hive kind also answers the one about Impala.
        const RefCntPtr<ClouderaHiveConnection> connection = Make(TString(u"2"));
        EXPECT_EQ(connection->DriverSupportsHiveServer2(), row.hiveServer2);
        EXPECT_EQ(connection->DriverSupportsImpala(), row.impalaSupport);
    }
}

TEST_F(ClouderaHiveConnectorScripted, ARefusedLinkIsLoggedWithItsMessageAndPassedOn)
{
    UseDrivers(Drivers(u"2.6.0", u"2.5.0"));
    m_api.refuseSignIn = true;
    // Declared outside the try block so that the checks can follow it. Should the constructor
    // succeed, both stay empty and the search for the driver's text fails as well.
    TString message;
    TString messages;
    try {
        // The constructor itself opens the link, so the refusal is thrown from here and no
        // protocol object comes into being.
        RefCntPtr<ClouderaHiveProtocol> protocol(
            new ClouderaHiveProtocol(Attributes(HiveConstants::valueClassAttr, TString(u"2"))));
        ADD_FAILURE() << "connected";
    } catch (const DataSourceException &failure) {
        message = failure.GetMessage();
        messages = failure.GetConcatenatedMessages();
    }
    // The driver's own words are looked for in the concatenated messages, while the log line below
    // carries only what GetMessage returns.
    EXPECT_NE(messages.find(u"password authentication failed"), TString::npos) << messages.toUtf8();
    EXPECT_EQ(m_log.LinesWith(
                  "warn: ClouderaHiveProtocol: Unable to connect to the datasource via ODBC. " + message.toUtf8()),
        1)
        << m_log.Text();
}

TEST_F(ClouderaHiveConnectorScripted, AFailedConnectReleasesItsLink)
{
    UseDrivers(Drivers(u"2.6.0", u"2.5.0"));
    for (const char16_t *kind : {u"2", u"impala"}) {
        SCOPED_TRACE(TString(kind).toUtf8());
        // When a constructor throws, C++ does not run the destructor of that class, so the link
        // has to be released on the failing path itself. Both kinds are tried because they share
        // the constructor and its log text but differ in their connection string.
        ExpectFailedConnectsReleaseTheLink(
            [&] {
                RefCntPtr<ClouderaHiveProtocol> protocol(
                    new ClouderaHiveProtocol(Attributes(HiveConstants::valueClassAttr, TString(kind))));
            },
            "warn: ClouderaHiveProtocol: Unable to connect to the datasource via ODBC. ");
    }
}

// The normaliser is the builder's effect on the map, with the resolver the connection type names:
// the old drivers' form and the family's.
TEST_F(ClouderaHiveConnectorScripted, TheNormaliserIsTheBuildersEffectOnTheAttributes)
{
    // Hive 2.6.0 and Impala 1.2.0 are paired on purpose: the impala kind then takes the old
    // drivers' form and kind 2 the family's, so one loop covers both builders.
    UseDrivers(Drivers(u"2.6.0", u"1.2.0"));
    for (const char16_t *kind : {u"impala", u"2"}) {
        SCOPED_TRACE(TString(kind).toUtf8());
        const AttributeMap attributes =
            Attributes(HiveConstants::valueClassAttr, TString(kind), TString(u"username-password"),
                {{Attrs::attrUsername, TString(u"me")}, {Attrs::attrPassword, TString(u"secret")},
                    {Attrs::attrOrderByLimit, TString(u"500")}, {u"unrelated", TString(u"x")}});
        // Builder and normaliser each change the map they are given, so each works on its own copy
        // of the same attributes.
        AttributeMap built = attributes;
        std::vector<TString> parts;
        ClouderaHiveProtocol::ClouderaDSBuilder(built, parts, ClouderaHiveConnection::GetDriverResolver(attributes));
        AttributeMap normalized = attributes;
        ClouderaHiveProtocol::NormalizeConnectionInfo(normalized);
        EXPECT_EQ(normalized, built);
        // Needed beside the equality, which would also hold if both maps had kept the unknown key.
        EXPECT_EQ(normalized.count(TString(u"unrelated")), 0u);
        // The old Impala driver's form keeps the ORDER BY limit; the family's does not.
        EXPECT_EQ(normalized.count(TString(Attrs::attrOrderByLimit)), TString(kind) == u"impala" ? 1u : 0u);
    }
}

TEST(ClouderaHiveConnectorConnection, TheClassAndCapabilities)
{
    // Built from an empty map and never connected, so these are the capabilities of the
    // constructor alone. Connecting can change them: 367 is on here but off once an Impala server
    // before 2.3 has answered.
    const ClouderaHiveConnection connection(AttributeMap{});
    EXPECT_EQ(connection.GetConnectionAttribute(Attrs::attrClass).toUtf8(), "hive");
    for (int on : {20, 9, 11, 147, 289, 51, 28, 34, 52, 63, 66, 73, 78, 79, 75, 4, 0, 5, 367})
        EXPECT_TRUE(connection.HasCapability(on)) << on;
    for (int off : {17, 26, 27, 55, 304, 14, 60, 45, 54, 53, 64, 77, 134, 368, 308})
        EXPECT_FALSE(connection.HasCapability(off)) << off;
    ClouderaHiveConnection customizable(AttributeMap{});
    customizable.SetAllowableCustomizations();
    // The limit may be customised only after SetAllowableCustomizations has registered its name,
    // hence the call before this check.
    EXPECT_EQ(customizable.GetAllowableCustomizationNames().count(TString(Attrs::attrOrderByLimit)), 1u);
}

// The resolver is made for Impala and its driver whatever kind the attributes name. That is why
// the expected strings of the Hive rows also begin with the Impala driver; only the version
// varies.
RefCntPtr<HiveServerDriverResolver> OldDriver(const char16_t *version)
{
    return HiveServerDriverResolver::CreateResolver(
        TString(HiveConstants::valueImpala), DriverDetails{VersionNumber(version), kImpalaDriver, 0, false, 1});
}

// The builder changes the attributes in place while it fills the parts, so a caller can check
// afterwards which attributes were kept.
std::string Build(AttributeMap &attributes, const HiveServerDriverResolver &resolver)
{
    std::vector<TString> parts;
    ClouderaHiveProtocol::ClouderaDSBuilder(attributes, parts, &resolver);
    return HiveTest::Joined(parts);
}

// Holds more than the old form uses: neither the database nor the user and password given here
// show up in the expected strings. Null extras leave the attribute out instead of setting it
// empty.
AttributeMap OldDriverAttributes(const char16_t *kind, const char16_t *extras)
{
    AttributeMap attributes{{Attrs::attrClass, HiveConstants::valueClassAttr}, {Attrs::attrServer, u"hive.test"},
        {Attrs::attrPort, u"21050"}, {Attrs::attrConnectionType, kind}, {Attrs::attrDatabase, u"sales"},
        {Attrs::attrUsername, u"me"}, {Attrs::attrPassword, u"secret"}, {Attrs::attrOrderByLimit, u"500"}};
    if (extras)
        attributes[ODBCConstants::attrODBCConnectStringExtras] = extras;
    return attributes;
}

// The string is built in a fixed order: driver, host, port, type, user, then the other extras. For
// Impala the type follows the version, Beeswax up to 1.2.0 and HS2NoSasl above it, where a fourth
// number is enough to be above. A type from the extras replaces it, whatever the case of its key,
// and only then is a non-empty UID from the extras passed on.
TEST(ClouderaHiveConnectorBuilder, TheOldDriversStringByKindVersionAndExtras)
{
    const std::string head = "DRIVER={Cloudera ODBC Driver for Impala};HOST=hive.test;PORT=21050";
    const struct
    {
        const char *name;
        const char16_t *kind;
        const char16_t *driver;
        const char16_t *extras;
        std::string expected;
    } cases[] = {
        {"Impala at 1.20", u"impala", u"1.2.0", nullptr, head + ";TYPE=Beeswax"},
        {"Impala below 1.20", u"impala", u"1.1.9", nullptr, head + ";TYPE=Beeswax"},
        {"Impala above 1.20", u"impala", u"1.2.1", nullptr, head + ";TYPE=HS2NoSasl"},
        {"Impala above 1.20 by a fourth number", u"impala", u"1.2.0.1", nullptr, head + ";TYPE=HS2NoSasl"},
        {"Hive has no type key", u"1", u"1.2.0", nullptr, head},
        {"the extras' type wins", u"impala", u"1.2.0", u"TYPE=Custom", head + ";TYPE=Custom"},
        {"the extras' type for Hive", u"1", u"1.2.0", u"type=Custom", head + ";TYPE=Custom"},
        {"the user follows the type", u"impala", u"1.2.0", u"TYPE=Custom;UID=bob", head + ";TYPE=Custom;UID=bob"},
        {"an empty user is left out", u"impala", u"1.2.0", u"TYPE=Custom;UID=", head + ";TYPE=Custom"},
        {"a user without a type is left out", u"impala", u"1.2.1", u"UID=bob", head + ";TYPE=HS2NoSasl"},
        {"other extras come last", u"1", u"1.2.0", u"LogLevel=6", head + ";LogLevel=6"},
        {"the extras' driver", u"1", u"1.2.0", u"DRIVER={Other Driver}",
            "DRIVER={Other Driver};HOST=hive.test;PORT=21050"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, since Build removes attributes from the map and a shared one
        // would reach the next row already stripped.
        AttributeMap attributes = OldDriverAttributes(row.kind, row.extras);
        EXPECT_EQ(Build(attributes, *OldDriver(row.driver)), row.expected);
        // Only the handled attributes stay; the ORDER BY limit only where Impala's type was set.
        EXPECT_EQ(attributes.count(TString(Attrs::attrUsername)), 0u);
        EXPECT_EQ(attributes.count(TString(Attrs::attrPassword)), 0u);
        EXPECT_EQ(LookupString(attributes, Attrs::attrDatabase).toUtf8(), "sales");
        // True for an Impala row whose extras name no type. With "UID=bob" the version still sets
        // the type and the limit stays; with "TYPE=Custom" the extras set it and the limit goes.
        const bool typeFromVersion = TString(row.kind) == HiveConstants::valueImpala &&
            (!row.extras || !TString(row.extras).contains(u"TYPE", TString::CaseInsensitive));
        EXPECT_EQ(attributes.count(TString(Attrs::attrOrderByLimit)), typeFromVersion ? 1u : 0u);
    }
}

TEST(ClouderaHiveConnectorBuilder, AValueFromTheExtrasStaysOneValue)
{
    // Within braces a doubled closing brace stands for one, so the type's value is x;DRIVER={y}
    // and the user's is u;PWD=z. Written back without quoting, they would break up into a second
    // DRIVER and a PWD pair.
    AttributeMap attributes = OldDriverAttributes(u"impala", u"TYPE={x;DRIVER={y}}};UID={u;PWD=z}");
    const std::string text = Build(attributes, *OldDriver(u"1.2.0"));
    // Parsing the result again checks what a reader of the string would see, without depending on
    // the exact form of the quoting.
    const ConnectStringPairs pairs = ODBCConnectString::Parse(TString::fromUtf8(text));
    int drivers = 0;
    for (const ConnectStringPair &pair : pairs) {
        drivers += pair.key.EqualsNoCase(u"DRIVER") ? 1 : 0;
        EXPECT_FALSE(pair.key.EqualsNoCase(u"PWD")) << text;
        if (pair.key == u"TYPE") {
            EXPECT_EQ(pair.value.toUtf8(), "x;DRIVER={y}");
        }
        if (pair.key == u"UID") {
            EXPECT_EQ(pair.value.toUtf8(), "u;PWD=z");
        }
    }
    EXPECT_EQ(drivers, 1) << text;
    // DRIVER, HOST, PORT, TYPE and UID: any further pair would mean that a value had split.
    EXPECT_EQ(pairs.size(), 5u) << text;
}

TEST(ClouderaHiveConnectorBuilder, AHiveServer2DriverGetsTheFamilysStringAndNoCertificate)
{
    // The same builder is given a resolver for the Hive driver at 2.6.0, and the resolver is what
    // moves it from the old form to the family's.
    const RefCntPtr<HiveServerDriverResolver> resolver = HiveServerDriverResolver::CreateResolver(
        TString(HiveConstants::valueClassAttr), DriverDetails{VersionNumber(2, 6, 0), kHiveDriver, 0, true, 1});
    AttributeMap attributes = OldDriverAttributes(u"2", nullptr);
    attributes[Attrs::attrAuthType] = u"username-password";
    attributes[Attrs::attrSSLMode] = u"require";
    // A certificate is supplied along with an SSL mode that could use it, so its absence from the
    // string is the builder's doing and not a lack of input.
    attributes[Attrs::attrSSLCert] = u"-----BEGIN CERTIFICATE-----";
    const std::string text = Build(attributes, *resolver);
    // A search with rfind from position 0 can match only at the very start, so this tests the
    // prefix and leaves the rest of the string open.
    EXPECT_EQ(text.rfind("DRIVER={Cloudera ODBC Driver for Apache Hive};HiveServerType=2;HS2AuthMech=username-password;"
                         "UserName=me;PWD=secret;",
                  0),
        0u)
        << text;
    EXPECT_EQ(text.find("TrustedCerts"), std::string::npos) << text;
    // The search is case-sensitive, so the "Type=" within HiveServerType does not match; only the
    // old form's own key would.
    EXPECT_EQ(text.find("TYPE="), std::string::npos) << text;
}

} // namespace cloudera_connector_test
