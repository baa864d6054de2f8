// What the vendors' Hive and Impala connectors rely on of the Hive family's bases, one line of
// the contract a row: the two constructors, the server-type check, the supported versions, the
// dialect thresholds, the connect's capability steps, the session properties, the builder's
// roles and the resolver's record and keys.
#include "connectors/hive/HiveDialect.h"
#include "connectors/hive/HiveVariantDialects.h"
#include "connectors/impala/ImpalaDialect.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corsys/TPath.h"
#include "tests/connectors/hive/VendorConnectionFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace hive_services_contract_test {

namespace Attrs = DataConnectionAttrs;
using DriverDetails = DataConnectionDiagnostics::DriverDetails;

// The base's second constructor, which a subclass alone may call.
class BareHiveConnection : public HiveConnection
{
public:
    // Hands over a dialect other than Hive's own, so the row that reads it back can tell the
    // passed dialect from a default.
    BareHiveConnection() : HiveConnection(AttributeMap{}, ImpalaDialect::Singleton()) { }
};

// The rows of the single test share this fixture, so the scripted driver's settings and the log
// carry over from one row to the next.
class HiveServicesContract : public HiveTest::VendorConnectionFixture
{
protected:
    // Opens a live connection against the scripted driver. The server version has to be set before
    // Connect, because the connect steps choose dialect and capabilities from it. The returned
    // pointer keeps the connection alive for the row's checks.
    RefCntPtr<ClouderaHiveConnection> Connected(const char16_t *type, const char16_t *serverVersion)
    {
        ForgetLinks();
        m_api.dbmsVersion = serverVersion;
        RefCntPtr<ClouderaHiveConnection> connection(
            new ClouderaHiveConnection(Attributes(HiveConstants::valueClassAttr, TString(type))));
        connection->Connect(false);
        return connection;
    }
    // Takes the attributes by value, so whatever the builder does to the map stays in this copy
    // and the same constant map can serve several calls. A null certificate pointer asks for no
    // certificate file.
    static std::string Built(AttributeMap attributes, const HiveServerDriverResolver &resolver, TPath *certificate)
    {
        std::vector<TString> parts;
        HiveProtocol::HiveServer2DSBuilder(attributes, parts, &resolver, certificate);
        return HiveTest::Joined(parts);
    }
};

// Runs the contract as a table. A failed ASSERT returns from its row's lambda alone, so the later
// rows still run.
TEST_F(HiveServicesContract, EachLineHoldsForTheFamilysCode)
{
    UseDrivers({{TString(HiveConstants::valueDriverName), TString(u"2.6.0")},
        {TString(HiveConstants::valueImpalaDriverName), TString(u"2.5.0")}});
    // The resolver gets a fixed record here, and the last row reads its fields back against these
    // same values.
    const RefCntPtr<HiveServerDriverResolver> resolver =
        HiveServerDriverResolver::CreateResolver(TString(HiveConstants::valueClassAttr),
            DriverDetails{VersionNumber(2, 6, 0), TString(HiveConstants::valueDriverName), 0, true, 0});
    // The certificate is given as PEM text rather than as a path, so the builder has to write a
    // file before the connection string can refer to it.
    const AttributeMap sslAttributes =
        Attributes(HiveConstants::valueClassAttr, TString(u"2"), TString(HiveConstants::valueAuthNone),
            {{Attrs::attrSSLMode, TString(u"require")},
                {Attrs::attrSSLCert, TString(u"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----")}});

    const struct
    {
        const char *line;
        std::function<void()> check;
    } lines[] = {
        {"the first constructor: Hive's dialect, the Hive class, Hive's capabilities",
            [] {
                const HiveConnection hive(AttributeMap{});
                EXPECT_EQ(hive.GetDialect(), HiveDialect::Singleton());
                EXPECT_EQ(hive.GetConnectionAttribute(Attrs::attrClass).toUtf8(), "hive");
                EXPECT_TRUE(hive.HasCapability(20));
                // Capability 304 starts off, and the ValidateServerType row depends on that: its
                // first call must be refused.
                EXPECT_FALSE(hive.HasCapability(304));
            }},
        {"the second constructor: only the dialect, no class, no capabilities",
            [] {
                const BareHiveConnection bare;
                EXPECT_EQ(bare.GetDialect(), ImpalaDialect::Singleton());
                EXPECT_TRUE(bare.GetConnectionAttribute(Attrs::attrClass).empty());
                // The first constructor turns capability 20 on, so its absence here shows that
                // this constructor skips that step.
                EXPECT_FALSE(bare.HasCapability(20));
                EXPECT_FALSE(bare.DriverSupportsHiveServer2());
            }},
        {"ValidateServerType: HiveServer2 without a driver for it is type 4, unless 304",
            [] {
                HiveConnection hive(AttributeMap{});
                const TString serverTwo(HiveConstants::valueTypeHiveServer2);
                try {
                    hive.ValidateServerType(serverTwo);
                    // Without this line, a call that returned normally would let the row pass with
                    // nothing checked.
                    ADD_FAILURE() << "accepted";
                } catch (const DataSourceException &refused) {
                    EXPECT_EQ(refused.GetType(), 4);
                }
                // The same object is asked again, so capability 304 is the one difference between
                // the refusal and the acceptance.
                hive.SetCapability(304, true);
                EXPECT_NO_THROW(hive.ValidateServerType(serverTwo));
            }},
        {"IsServerVersionSupported: Impala from 1.2.2, else from 0.13",
            [] {
                const HiveConnection hive(AttributeMap{});
                const HiveConnection impala(AttributeMap{{Attrs::attrConnectionType, HiveConstants::valueImpala}});
                EXPECT_FALSE(hive.IsServerVersionSupported(VersionNumber(0, 12, 9)));
                EXPECT_TRUE(hive.IsServerVersionSupported(VersionNumber(0, 13, 0)));
                // 1.2.1 lies well above Hive's limit of 0.13, so its refusal proves that the
                // connection type selected Impala's own limit.
                EXPECT_FALSE(impala.IsServerVersionSupported(VersionNumber(1, 2, 1)));
                EXPECT_TRUE(impala.IsServerVersionSupported(VersionNumber(1, 2, 2)));
            }},
        {"GetDialectForVersion: before 0.12, before 1.1, from 1.2, else Hive's",
            [] {
                // Each version sits beside a threshold. 0.11.9 is below both 0.12 and 1.1, and the
                // lower limit must win; 1.1.5 falls between 1.1 and 1.2 and keeps the plain Hive
                // dialect.
                EXPECT_EQ(
                    HiveConnection::GetDialectForVersion(VersionNumber(0, 11, 9)), HivePre0_12Dialect::Singleton());
                EXPECT_EQ(HiveConnection::GetDialectForVersion(VersionNumber(1, 0, 9)), HivePre11Dialect::Singleton());
                EXPECT_EQ(HiveConnection::GetDialectForVersion(VersionNumber(1, 1, 5)), HiveDialect::Singleton());
                EXPECT_EQ(HiveConnection::GetDialectForVersion(VersionNumber(1, 2, 0)), Hive12Dialect::Singleton());
            }},
        {"ConnectImpl before 0.7: 58 off, 137 on, the version unsupported",
            [this] {
                // 0.6.0 is below each threshold at once: 0.7 for capability 58, 0.13 for support
                // and 0.12 for the dialect.
                const RefCntPtr<ClouderaHiveConnection> old = Connected(u"1", u"0.6.0");
                EXPECT_FALSE(old->HasCapability(58));
                EXPECT_TRUE(old->HasCapability(137));
                EXPECT_FALSE(old->HasCapability(366));
                EXPECT_EQ(old->GetDialect(), HivePre0_12Dialect::Singleton());
                EXPECT_EQ(m_log.LinesWith("Connected to Hive version \"0.6.0\", recognized as \"0.6.0\""), 1);
            }},
        {"ConnectImpl from 0.13: 58 and 135 on for a Hive type, the protocol's 306, the version supported",
            [this] {
                const RefCntPtr<ClouderaHiveConnection> hive = Connected(u"", u"0.13.0");
                EXPECT_TRUE(hive->HasCapability(58));
                EXPECT_TRUE(hive->HasCapability(135));
                EXPECT_TRUE(hive->HasCapability(366));
                // The capability is read from the protocol rather than the connection, which takes
                // a cast from the interface to the base class. An unset capability counts as false
                // through value_or.
                const auto *protocol = dynamic_cast<const ProtocolBase *>(hive->GetProtocolIfAvailable());
                ASSERT_NE(protocol, nullptr);
                EXPECT_TRUE(protocol->GetCapability(306).value_or(false));
            }},
        {"InitVersionCapabilities: the two server-side properties by version, run first by Cloudera's",
            [this] {
                m_api.dbmsVersion = u"0.13.0";
                // The protocol is built directly, without a connection around it, so the
                // statements counted below come from the protocol's own steps.
                const RefCntPtr<ClouderaHiveProtocol> protocol(
                    new ClouderaHiveProtocol(Attributes(HiveConstants::valueClassAttr, TString(u"2"))));
                // Drops whatever construction recorded, so the counts of one cover what the first
                // statement sets off.
                m_api.executed.clear();
                // The session's first statement opens it: the version steps run before it.
                protocol->CountSchemas(AttributeMap{});
                EXPECT_EQ(m_api.Executed(TString(u"SET hive.resultset.use.unique.column.names=false")), 1);
                EXPECT_EQ(m_api.Executed(TString(u"SET hive.groupby.orderby.position.alias=false")), 1);
                // The row asks that 204 has been decided, and either value would pass.
                EXPECT_TRUE(protocol->GetCapability(204).has_value());
            }},
        {"HiveServer2DSBuilder: the resolver's driver, a certificate file only when asked",
            [&] {
                const std::string without = Built(sslAttributes, *resolver, nullptr);
                // Searching backwards from position 0 can match at the start alone, so this is a
                // prefix test.
                EXPECT_EQ(without.rfind("DRIVER={Cloudera ODBC Driver for Apache Hive};HiveServerType=2;", 0), 0u);
                EXPECT_EQ(without.find("TrustedCerts"), std::string::npos) << without;
                TPath certificate;
                const std::string with = Built(sslAttributes, *resolver, &certificate);
                // The path must be known to be filled before it is used: with an empty one, the
                // search below would match any TrustedCerts entry.
                ASSERT_FALSE(certificate.empty());
                EXPECT_NE(with.find("TrustedCerts=" + certificate.NativeString().toUtf8()), std::string::npos);
                // The path is handed to the caller, so the row deletes the file itself.
                std::filesystem::remove(certificate.NativeString().toUtf8());
            }},
        {"HiveServer2DSBuilder: with 963991117 on the Thrift builder writes the string",
            [&] {
                // The flag object is shared beyond this row, so the flag is switched off right
                // after the build and before the checks, which work on the saved string.
                FeatureFlags::GetMutable().Enable(FeatureIds::kHiveTransportAndSSL);
                const std::string thrift = Built(sslAttributes, *resolver, nullptr);
                FeatureFlags::GetMutable().Disable(FeatureIds::kHiveTransportAndSSL);
                EXPECT_NE(thrift.find("ThriftTransport=binary"), std::string::npos) << thrift;
                EXPECT_EQ(Built(sslAttributes, *resolver, nullptr).find("ThriftTransport"), std::string::npos);
            }},
        {"the resolver: one per class, its record, the keys by index",
            [&] {
                EXPECT_EQ(HiveServerDriverResolver::GetInstance(TString(HiveConstants::valueClassAttr)),
                    HiveServerDriverResolver::GetInstance(TString(HiveConstants::valueClassAttr)));
                const DriverDetails record = resolver->GetDriverDetails();
                EXPECT_EQ(record.minimumVersion, VersionNumber(2, 6, 0));
                EXPECT_EQ(record.driverName.toUtf8(), "Cloudera ODBC Driver for Apache Hive");
                EXPECT_TRUE(record.meetsMinimum);
                EXPECT_EQ(record.bitness, 0);
                // The position of each key is part of the contract: index 0 gives HOST and index 3
                // gives ThriftTransport, so reordering the resolver's keys breaks callers that
                // pass numbers.
                const char *keys[] = {"HOST", "HiveServerType", "HS2AuthMech", "ThriftTransport", "UserName", "PWD"};
                for (unsigned index = 0; index < std::size(keys); ++index)
                    EXPECT_EQ(resolver->GetDriverKey(index).toUtf8(), keys[index]) << index;
                // An index past the last key gives an empty string instead of an error.
                EXPECT_TRUE(resolver->GetDriverKey(1000).empty());
            }},
    };
    for (const auto &line : lines) {
        // Adds the row's text to each failure reported inside the check, which is how a failure in
        // the shared loop is traced to its row.
        SCOPED_TRACE(line.line);
        line.check();
    }
}

} // namespace hive_services_contract_test
