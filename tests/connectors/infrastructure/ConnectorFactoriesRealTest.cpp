// The dispatcher and the native choice with real sides, registered by class and made through the
// platform's protocol registry as the platform makes them: the JDBC and OLE DB stand-ins refuse
// with their errors, the ODBC sides connect to the PostgreSQL fixture over psqlodbc and a query
// returns psql's rows. The Progress OpenEdge provider's factories do the same through the
// platform's connector registry.
#include "connectors/infrastructure/DelegatingProviders.h"
#include "connectors/infrastructure/NativeProtocolChoice.h"
#include "connectors/infrastructure/ProgressOpenEdgeProvider.h"
#include "connectors/infrastructure/ProtocolDispatcher.h"
#include "connectors/infrastructure/RegisterProDataServer.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/ODBCConstants.h"
#include "platform/cordata/Protocol.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormixins/DesktopConnectorProvider.h"
#include "platform/cormixins/JDBCProtocol.h"
#include "platform/cormixins/ODBCDSBuilder.h"
#include "platform/cormixins/ProgressOpenEdgeODBCProtocol.h"
#include "platform/cormixins/SQLODBCProtocol.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/PsqlRows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace connector_factories_real_test {

const TString kDispatchClass(u"cortest-dispatch-postgres");
// The rows are n = 1, 2, 3 with the squares 1, 4, 9. The ORDER BY is needed because the rows are
// compared as a sequence, and current_database() shows that the query reached the fixture's
// database.
const std::string kRowsQuery = "SELECT current_database(), n, n * n FROM generate_series(1, 3) AS s(n) ORDER BY n";

TString Utf8Text(const std::string &text)
{
    return TString::fromUtf8(text);
}

// The dispatcher takes its selector as a type, so the choice has to be static state, which the
// test flips between calls. The attributes play no part in it. Being atomic, the flag can also be
// read from another thread.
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
    // The base is given the builder as a function pointer, which is why BuildURL is static.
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
    // The driver comes from the attributes, not from a fixed name, so the caller has to set
    // attrODBCDriver before a protocol is made. The test takes it from the ODBC fixture.
    static void Build(AttributeMap &attributes, std::vector<TString> &parts)
    {
        BuildODBCConnectString(attributes, parts, LookupString(attributes, ODBCConstants::attrODBCDriver),
            StandardServerKeys(), {ODBCConstants::attrODBCDriver});
    }
    // Runs the same build as a real connection for the changes it makes to the attributes, and
    // throws the parts away. Sharing Build keeps normalising and connecting from drifting apart.
    static void NormalizeConnectionInfo(AttributeMap &attributes)
    {
        std::vector<TString> parts;
        Build(attributes, parts);
    }
    // The matcher gives a pair, and only its second half, the bitness, is wanted here.
    static DriverBitness DetectDriverBitness(const AttributeMap &attributes)
    {
        return MatchDriverForBitness<DispatchODBCProtocol>(LookupString(attributes, ODBCConstants::attrODBCDriver))
            .second;
    }
    // A fixed list of one, whatever the attributes. The dispatch test counts on one entry from the
    // ODBC side against none from the JDBC side.
    static std::set<DataConnectionDiagnostics::DriverDetails> EnumerateSupportedDrivers(AttributeMap)
    {
        return {{VersionNumber(13, 0), TString(u"PostgreSQL Unicode"), 2}};
    }
};

using RealDispatcher = Connect::ProtocolDispatcher<RealSeamSelector, DispatchJDBCProtocol, DispatchODBCProtocol>;

// The class name decides which registration handles the login, so both the dispatch and the
// OpenEdge tests can reach the same fixture with it.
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
    // Without this, an empty answer from psql would match an empty answer from the protocol and
    // the comparison would pass with nothing tested.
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
        // The error must say which class was asked for.
        EXPECT_EQ(failure.GetAttribute(DataConnectionAttrs::attrClass),
            LookupString(attributes, DataConnectionAttrs::attrClass));
        // The password was among the attributes handed over, so the full message text is searched
        // to make sure it does not leak there.
        EXPECT_EQ(failure.GetConcatenatedMessages().find(LookupString(attributes, DataConnectionAttrs::attrPassword)),
            TString::npos);
    }
}

// One registration serves both halves. Flipping the selector between calls changes the side, which
// shows that the choice is made on each call and not when the class is registered.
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
    // The bitness is answered even though making a protocol has just been refused.
    EXPECT_EQ(Protocol::DetectDriverBitness(attributes), DriverBitness64);
    EXPECT_TRUE(RealDispatcher::EnumerateSupportedDrivers(attributes).empty());

    RealSeamSelector::useJDBC = false;
    RefCntPtr<IProtocol> protocol = Protocol::NewProtocol(attributes);
    ASSERT_TRUE(protocol);
    // The concrete type proves which side was chosen; rows alone would not.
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
    // OpenEdge needs its connection class registered here as well as its protocol below.
    DataConnectionImpls::Register(openEdge, &Connect::factories::CreateConnection<ProgressOpenEdgeConnection>,
        &ProgressOpenEdgeConnection::GetBaseDialect, nullptr);
    // Two wrappers are nested: the inner one chooses between the OLE DB creator and the ODBC
    // creator from the attributes, the outer one turns that choice into the constructor the
    // registry takes.
    Protocol::RegisterProtocol(openEdge,
        &Connect::factories::ConstructProtocolWith<&Connect::factories::CreateNativeChoiceProtocol<
            &Connect::factories::CreateGenericOLEDBProtocol, &ProgressOpenEdgeODBCProtocol::NewProtocol>>,
        &ProgressOpenEdgeODBCProtocol::NormalizeConnectionInfo, &ProgressOpenEdgeODBCProtocol::DetectDriverBitness,
        &SQLODBCProtocol::MatchesConnectionAttr);
    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    AttributeMap attributes = PostgresLogin(openEdge);
    attributes[ODBCConstants::attrODBCConnectStringExtras] =
        Utf8Text("SERVER=" + postgres.host + ";DATABASE=" + postgres.database);
    // Kept to show at the end that, once the one attribute added below is gone, the caller's map
    // is as it was.
    const AttributeMap before = attributes;

    RefCntPtr<IProtocol> protocol = Protocol::NewProtocol(attributes);
    ASSERT_TRUE(protocol);
    EXPECT_NE(dynamic_cast<ProgressOpenEdgeODBCProtocol *>(protocol.get()), nullptr);
    EXPECT_EQ(QueryRows(*protocol), ExpectedRows());
    protocol.reset();

    // With the attribute absent ODBC was used above; only this value turns the choice to OLE DB.
    attributes[DataConnectionAttrs::attrNativeODBCProtocol] = DataConnectionAttrs::valueNoAttr;
    ExpectUnavailable(attributes, "OLE DB");
    attributes.erase(DataConnectionAttrs::attrNativeODBCProtocol);
    EXPECT_EQ(attributes, before);
}

// The Progress OpenEdge provider as the start-up registration leaves it in the platform's
// registry, beside the wrapped platform providers: its driver list names the driver the fixture
// installs psqlodbc under, and its protocol constructor connects through that driver.
class ProgressOpenEdgeProvider : public ::testing::Test
{
protected:
    // The feature is switched on before either registration runs. The set-up is done once for the
    // suite, since the registrations go into a registry shared by the whole process.
    static void SetUpTestSuite()
    {
        FeatureFlags::GetMutable().Enable(FeatureIds::kLayeredProviders);
        RegisterProDataServer::Install();
        CorTest::RegisterDesktopDataSourcesOnce();
    }
    // Only the feature is undone; the registered providers stay in the registry.
    static void TearDownTestSuite() { FeatureFlags::GetMutable().Disable(FeatureIds::kLayeredProviders); }
};

TEST_F(ProgressOpenEdgeProvider, TheRegisteredProviderListsTheFixturesDriverAndConnectsThroughIt)
{
    const TString openEdge(ProgressOpenEdgeConstants::valueClassAttr);
    // Fetched from the shared registry, not built here, so the test covers what registration
    // really left under this class.
    RefCntPtr<Connect::Provider> provider = Connect::Registry::Instance().FindProvider(openEdge);
    ASSERT_NE(dynamic_cast<Connect::ProgressOpenEdgeProvider *>(provider.get()), nullptr);
    EXPECT_EQ(provider->Describe(TString()), LookupTStr(1142413802));

    const CorTest::PostgresFixture postgres = CorTest::PostgresFixture::Load();
    AttributeMap attributes = PostgresLogin(openEdge);
    attributes[ODBCConstants::attrODBCConnectStringExtras] =
        Utf8Text("SERVER=" + postgres.host + ";DATABASE=" + postgres.database);
    const AttributeMap before = attributes;

    const TString listed(u"Progress OpenEdge 11.7 Driver");
    bool found = false;
    for (const DataConnectionDiagnostics::DriverDetails &driver : provider->GetDriverEnumerator()(attributes))
        found = found || driver.driverName == listed;
    EXPECT_TRUE(found);
    // The name must also be among the installed 64-bit drivers, which ties the provider's list to
    // what the machine has.
    EXPECT_EQ(OdbcDrivers::EnumerateDrivers(DriverBitness64).count(listed), 1u);
    EXPECT_EQ(provider->GetBitnessDetector()(attributes), DriverBitness64);

    // The provider's own constructor is called here, without going through Protocol::NewProtocol
    // as the tests above do.
    RefCntPtr<IProtocol> protocol = provider->GetProtocolConstructor()(attributes);
    ASSERT_NE(dynamic_cast<ProgressOpenEdgeODBCProtocol *>(protocol.get()), nullptr);
    // A count of one means the caller is the sole owner, so the reset below destroys the protocol.
    EXPECT_EQ(protocol->GetRefCount(), 1);
    EXPECT_EQ(QueryRows(*protocol), ExpectedRows());
    protocol.reset();
    EXPECT_EQ(attributes, before);

    EXPECT_TRUE(provider->GetConnectionMatcher()(attributes, before));
    AttributeMap elsewhere = attributes;
    // Only the database differs, so the matcher has to look at it to tell the two connections
    // apart.
    elsewhere[DataConnectionAttrs::attrDatabase] = TString(u"another");
    EXPECT_FALSE(provider->GetConnectionMatcher()(attributes, elsewhere));

    // The wrapped classes beside it: the catalogue's providers over the platform's own.
    RefCntPtr<Connect::Provider> essbase =
        Connect::Registry::Instance().FindProvider(TString(EssbaseConstants::valueClassAttr));
    const auto *delegating = dynamic_cast<const Connect::EssbaseProvider *>(essbase.get());
    ASSERT_NE(delegating, nullptr);
    EXPECT_NE(dynamic_cast<const Connect::DesktopConnectorProvider *>(delegating->GetWrappedProvider().get()), nullptr);
    // The name is compared with the wrapped provider's answer, so this holds only if the wrapper
    // passes the question on.
    EXPECT_EQ(essbase->Describe(TString()), delegating->GetWrappedProvider()->Describe(TString()));
    EXPECT_FALSE(Connect::Registry::Instance().FindProvider(TString(u"no-such-class")));
}

} // namespace connector_factories_real_test
