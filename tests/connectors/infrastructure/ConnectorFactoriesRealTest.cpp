// The dispatcher and the native choice with real sides, registered by class and made through the
// platform's protocol registry as the platform makes them: the JDBC and OLE DB stand-ins refuse
// with their errors, the ODBC sides connect to the PostgreSQL fixture over psqlodbc and a query
// returns psql's rows.
#include "connectors/infrastructure/NativeProtocolChoice.h"
#include "connectors/infrastructure/ProtocolDispatcher.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/JDBCProtocol.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/cormixins/ProgressOpenEdgeODBCProtocol.h"
#include "platform/cormixins/SQLODBCProtocol.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/PsqlRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace connector_factories_real_test {

const TString kDispatchClass(u"cortest-dispatch-postgres");
const std::string kRowsQuery = "SELECT current_database(), n, n * n FROM generate_series(1, 3) AS s(n) ORDER BY n";

TString Utf8Text(const std::string &text)
{
    return TString::fromUtf8(text);
}

struct RealSeamSelector
{
    static inline std::atomic<bool> useJDBC{false};
    static bool UseJDBC(const AttributeMap &) { return useJDBC; }
};

// The JDBC side as a connector has it: the platform's JDBC statics, and a protocol the stand-in
// refuses once its URL is built.
class DispatchJDBCProtocol : public JDBCProtocol
{
public:
    explicit DispatchJDBCProtocol(const AttributeMap &attributes) : JDBCProtocol(attributes, &BuildURL) { }
    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes)
    {
        return new DispatchJDBCProtocol(attributes);
    }
    static TString BuildURL(AttributeMap &attributes)
    {
        return TString(u"jdbc:postgresql://") + LookupString(attributes, DataConnectionAttrs::attrServer) + u":" +
            LookupString(attributes, DataConnectionAttrs::attrPort) + u"/" +
            LookupString(attributes, DataConnectionAttrs::attrDatabase);
    }
};

// The ODBC side: the generic SQL-over-ODBC protocol with the usual keys, on the driver named.
class DispatchODBCProtocol : public SQLODBCProtocol
{
public:
    explicit DispatchODBCProtocol(const AttributeMap &attributes) : SQLODBCProtocol(attributes, &Build)
    {
        LoadVersionDetails();
    }
    static RefCntPtr<IProtocol> NewProtocol(const AttributeMap &attributes)
    {
        return new DispatchODBCProtocol(attributes);
    }
    static void Build(AttributeMap &attributes, std::vector<TString> &parts)
    {
        BuildODBCConnectString(attributes, parts, LookupString(attributes, ODBCConstants::attrODBCDriver),
            StandardServerKeys(), {ODBCConstants::attrODBCDriver});
    }
    static void NormalizeConnectionInfo(AttributeMap &attributes)
    {
        std::vector<TString> parts;
        Build(attributes, parts);
    }
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes)
    {
        return MatchDriverForBitness<DispatchODBCProtocol>(LookupString(attributes, ODBCConstants::attrODBCDriver))
            .second;
    }
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap)
    {
        return {{VersionNumber(13, 0), TString(u"PostgreSQL Unicode"), 2}};
    }
};

using RealDispatcher = Connect::ProtocolDispatcher<RealSeamSelector, DispatchJDBCProtocol, DispatchODBCProtocol>;

AttributeMap PostgresLogin(const TString &className)
{
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    return AttributeMap{{DataConnectionAttrs::attrClass, className},
        {DataConnectionAttrs::attrServer, Utf8Text(postgres.host)},
        {DataConnectionAttrs::attrPort, TString::number(postgres.port)},
        {DataConnectionAttrs::attrDatabase, Utf8Text(postgres.database)},
        {DataConnectionAttrs::attrUsername, Utf8Text(postgres.user)},
        {DataConnectionAttrs::attrPassword, Utf8Text(postgres.password)}};
}

// Three rows, as psql prints them.
std::vector<std::string> ExpectedRows()
{
    std::vector<std::string> rows = CorTest::PsqlRows(kRowsQuery);
    EXPECT_EQ(rows.size(), 3u);
    return rows;
}

std::vector<std::string> QueryRows(IProtocol &protocol)
{
    RefCntPtr<TupleSource> rows =
        protocol.RunQuery(RawQuery(Utf8Text(kRowsQuery), false, false, false, true), std::vector<MetadataRecord>());
    return CorTest::Rows(*rows);
}

void ExpectUnavailable(const AttributeMap &attributes, const char *family)
{
    try {
        Protocol::NewProtocol(attributes);
        FAIL() << "a " << family << " protocol was made";
    } catch (const DataSourceException &failure) {
        EXPECT_EQ(failure.GetType(), 7);
        const std::string message = failure.GetMessage().toUtf8();
        EXPECT_NE(message.find(std::string("The ") + family + " connection cannot be made"), std::string::npos)
            << message;
        EXPECT_EQ(failure.GetAttribute(DataConnectionAttrs::attrClass),
            LookupString(attributes, DataConnectionAttrs::attrClass));
        EXPECT_EQ(failure.GetConcatenatedMessages().find(LookupString(attributes, DataConnectionAttrs::attrPassword)),
            TString::npos);
    }
}

TEST(ProtocolDispatchReal, JDBCChosenRefusesWithTheStandInsErrorAndODBCConnectsToPostgreSQL)
{
    Protocol::RegisterProtocol(kDispatchClass,
        &Connect::factories::ConstructProtocolWith<&RealDispatcher::NewProtocol,
            Connect::factories::AlwaysConnectOnThread>,
        &RealDispatcher::NormalizeConnectionInfo, &RealDispatcher::DetectDriverBitness,
        &RealDispatcher::MatchesConnectionAttr);
    AttributeMap attributes = PostgresLogin(kDispatchClass);
    attributes[ODBCConstants::attrODBCDriver] = Utf8Text(CorTest::OdbcFixture::Load().postgresDriver);

    RealSeamSelector::useJDBC = true;
    ExpectUnavailable(attributes, "JDBC");
    EXPECT_EQ(Protocol::DetectDriverBitness(attributes), DriverBitness64);
    EXPECT_TRUE(RealDispatcher::EnumerateSupportedDrivers(attributes).empty());

    RealSeamSelector::useJDBC = false;
    RefCntPtr<IProtocol> protocol = Protocol::NewProtocol(attributes);
    ASSERT_TRUE(protocol);
    EXPECT_NE(dynamic_cast<DispatchODBCProtocol *>(protocol.get()), nullptr);
    EXPECT_EQ(QueryRows(*protocol), ExpectedRows());
    EXPECT_EQ(RealDispatcher::EnumerateSupportedDrivers(attributes).size(), 1u);
}

// Progress OpenEdge's choice: the platform's generic OLE DB protocol or its OpenEdge ODBC protocol,
// whose matcher finds psqlodbc by the OpenEdge name. psqlodbc ignores the OpenEdge keys (HOST, DB),
// so server and database also travel in the extras.
TEST(NativeChoiceReal, OpenEdgeConnectsOverODBCUnlessNoSelectsTheOLEDBStandIn)
{
    const TString openEdge(ProgressOpenEdgeConstants::valueClassAttr);
    DataConnectionImpls::Register(openEdge, &Connect::factories::CreateConnection<ProgressOpenEdgeConnection>,
        &ProgressOpenEdgeConnection::GetBaseDialect, nullptr);
    Protocol::RegisterProtocol(openEdge,
        &Connect::factories::ConstructProtocolWith<&Connect::factories::CreateNativeChoiceProtocol<
            &Connect::factories::CreateGenericOLEDBProtocol, &ProgressOpenEdgeODBCProtocol::NewProtocol>>,
        &ProgressOpenEdgeODBCProtocol::NormalizeConnectionInfo, &ProgressOpenEdgeODBCProtocol::DetectDriverBitness,
        &SQLODBCProtocol::MatchesConnectionAttr);
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    AttributeMap attributes = PostgresLogin(openEdge);
    attributes[ODBCConstants::attrODBCConnectStringExtras] =
        Utf8Text("SERVER=" + postgres.host + ";DATABASE=" + postgres.database);
    const AttributeMap before = attributes;

    RefCntPtr<IProtocol> protocol = Protocol::NewProtocol(attributes);
    ASSERT_TRUE(protocol);
    EXPECT_NE(dynamic_cast<ProgressOpenEdgeODBCProtocol *>(protocol.get()), nullptr);
    EXPECT_EQ(QueryRows(*protocol), ExpectedRows());
    protocol.reset();

    attributes[DataConnectionAttrs::attrNativeODBCProtocol] = DataConnectionAttrs::valueNoAttr;
    ExpectUnavailable(attributes, "OLE DB");
    attributes.erase(DataConnectionAttrs::attrNativeODBCProtocol);
    EXPECT_EQ(attributes, before);
}

} // namespace connector_factories_real_test
