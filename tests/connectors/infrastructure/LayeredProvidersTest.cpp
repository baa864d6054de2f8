// The layered and remote-domain providers: their answers, their registration, and the protocols
// their constructors make through the platform's connector registry (the layered one serving a
// definition of the PostgreSQL fixture through the file channel).
#include "connectors/infrastructure/LayeredProviders.h"
#include "dataserver/server/DataSession.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/SessionContext.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordata/DataClassFormatter.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordata/ProtocolPool.h"
#include "platform/cordata/QueryCacheService.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/RawQuery.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/LogicalQueryXML.h"
#include "platform/corquery/MetadataRecord.h"
#include "tests/connectors/infrastructure/ProviderAnswers.h"
#include "tests/support/DbFixtures.h"
#include "tests/support/DesktopDataSources.h"
#include "tests/support/PsqlRows.h"
#include "tests/support/SessionThread.h"
#include "tests/support/TempDir.h"
#include "tests/support/XmlText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace layered_providers_test {

using ProviderAnswers::FunctionText;
using ProviderAnswers::kOperations;

using ConfigFactoryFunction = RefCntPtr<DSConnectionConfig> (*)(
    RefCntPtr<const DataSource>, std::shared_ptr<const DataSourceInfoProvider>, const TString &);

// The table gives each operation's answer as text, and one loop compares both providers with it.
// Answers that text can't settle, such as what a returned function does when it is called, are
// checked one by one after the loop.
TEST(LayeredProvidersAnswers, BothProvidersAnswerTheirTableAndTheDefaultsElsewhere)
{
    const Connect::SQLLayeredProvider layered;
    const Connect::RemoteDomainProvider remote;
    // The config factory's row checks only this text for both providers; that the two hold the
    // same function is checked in the next test.
    const std::string sharedConfig = "type 4";
    // The expected text is taken from the layered provider itself, so its row proves only that the
    // remote-domain provider returns the same detector. What the detector answers is checked
    // separately below, by calling it.
    const std::string layeredBitness = FunctionText(layered.GetBitnessDetector());
    // Operation, the layered provider's answer, the remote-domain provider's.
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"CanInstantiateProtocol", {"yes", "yes"}},
        {"CanParticipateInFederatedConnection", {"no", "yes"}},
        {"GetConnectionType", {"4", "4"}},
        {"GetDefaultPortNumber", {TString(SQLLayeredConstants::valueDefaultPort).toUtf8(), ""}},
        {"GetShortCode", {"SQLPX;", ""}},
        {"GetUIGroupPreference", {"2", "2"}},
        {"GetUISortPreference", {"0", "1"}},
        {"GetFullDialectFunc", {"none", "none"}},
        {"Describe", {"Corvane Server", "Corvane Server"}},
        {"Describe(argument)", {"Corvane Server (Sales)", "Corvane Server (Sales)"}},
        {"GetDriverEnumerator", {"none", "none"}},
        {"GetParserFunc",
            {FunctionText(&SQLLayeredParser::ParseConnection), FunctionText(&SQLLayeredParser::ParseConnection)}},
        {"GetDataUploader", {"none", "none"}},
        {"GetDataDownloader", {"none", "none"}},
        {"GetConnectionConfigFactory", {sharedConfig, sharedConfig}},
        {"GetBitnessDetector", {layeredBitness, layeredBitness}},
        {"GetCollationConstructor", {"none", "none"}},
        {"GetConnectionMatcher",
            {FunctionText(&ProtocolBase::MatchesConnectionAttr), FunctionText(&ProtocolBase::MatchesConnectionAttr)}},
        {"GetDatabaseConstructor", {"none", "none"}},
        {"GetDatabaseOperator",
            {FunctionText(&ProtocolBase::ConfigureDatabase), FunctionText(&ProtocolBase::ConfigureDatabase)}},
        {"GetDatabaseDestructor", {"none", "none"}},
        {"GetExtDestructor", {"none", "none"}},
        {"GetConnectionValidator",
            {FunctionText(&Connect::ValidateLayeredConnection), FunctionText(&Connect::ValidateLayeredConnection)}},
        {"GetKeychainAttributeExtractor", {FunctionText(&SQLLayeredConnection::ExtractKeychainAttributes), "none"}},
        {"GetExtractValidator", {"none", "none"}},
        {"GetDataPropertyFormatter",
            {FunctionText(&SQLLayeredFormatter::FormatProperties),
                FunctionText(&SQLLayeredFormatter::FormatProperties)}},
        {"GetTableNameFormatter",
            {FunctionText(&DataClassFormatter::FormatTableName), FunctionText(&DataClassFormatter::FormatTableName)}},
        {"GetConnectionGetFiles",
            {FunctionText(&DataClassFormatter::GetConnectionFiles),
                FunctionText(&DataClassFormatter::GetConnectionFiles)}},
        {"GetConnectionFormatter",
            {FunctionText(&SQLLayeredFormatter::OutputConnection),
                FunctionText(&SQLLayeredFormatter::OutputConnection)}},
        {"GetResolveConnectionFunc",
            {FunctionText(&SQLLayeredFormatter::ResolveConnection),
                FunctionText(&SQLLayeredFormatter::ResolveConnection)}},
        {"GetNormaliseConnectionFunc",
            {FunctionText(&DataClassFormatter::NormaliseConnection),
                FunctionText(&DataClassFormatter::NormaliseConnection)}},
        {"GetMigrationQuery", {"none", "none"}},
        {"GetMigratorFunction", {"none", "none"}},
        {"GetAttributeTranslator", {"none", "none"}},
        {"GetAuthAttribute", {"", ""}},
        {"GetAuthOption", {"0", "0"}},
        {"GetSupportedAuthOptions", {"0", "0"}},
        {"IntegratedAuthAttr", {"", ""}},
        {"GetMustImpersonateValidator", {"none", "none"}},
        {"GetTempDatabaseGenerator", {"none", "none"}},
        {"IsExtractOnly", {"no", "no"}},
        {"SupportsAuxiliaryFeature", {"yes", "no"}},
        {"IsRelational", {"yes", "yes"}},
        {"IsExternalProtocolSupported", {"no", "yes"}},
        {"HasReservedTrait", {"no", "no"}},
        {"MayNeedAuth", {"yes", "yes"}},
        {"ShouldBuildPresModel", {"yes", "no"}},
        {"SupportsInitialSQL", {"no", "no"}},
        {"SupportsTabbedAuthDialog", {"no", "no"}},
    };
    // The trace adds the operation's name to a failure message; without it a mismatch would show
    // two texts and not say which operation gave them.
    for (const ProviderAnswers::Operation &operation : kOperations) {
        SCOPED_TRACE(operation.name);
        const auto row = expected.find(operation.name);
        // An operation without a row is skipped, not failed. A new operation is therefore compared
        // only once it has a row here or a check of its own below.
        if (row == expected.end())
            continue;
        EXPECT_EQ(operation.answer(layered), row->second.first);
        EXPECT_EQ(operation.answer(remote), row->second.second);
    }

    // Functions of their own: each exists where the table says, and is another for each class.
    EXPECT_NE(layered.GetSimpleDialectFunc(), nullptr);
    // There are two kinds of "no dialect" here: the layered provider returns a function, which
    // gives null for version 9.1, while the remote-domain provider returns no function at all. A
    // caller must test the function before calling it.
    EXPECT_EQ(layered.GetSimpleDialectFunc()(VersionNumber(9, 1)), nullptr);
    EXPECT_EQ(remote.GetSimpleDialectFunc(), nullptr);
    // The layered class has a real normalizer. The remote-domain one is called on a map instead,
    // because what matters there is that it changes nothing.
    EXPECT_EQ(
        FunctionText(layered.GetConnectionNormalizer()), FunctionText(&LayeredProtocol::NormalizeConnectionAttributes));
    // The mixed-case value and the extra key are there so that a normalizer that changed case or
    // dropped keys it does not know would make the map differ from its copy.
    AttributeMap untouched{{TString(u"server"), TString(u"Host")}, {TString(u"extra"), TString(u"kept")}};
    const AttributeMap before = untouched;
    remote.GetConnectionNormalizer()(untouched);
    EXPECT_EQ(untouched, before);
    // The detector is called with an empty map, so its 64-bit answer can't depend on any attribute
    // being present.
    EXPECT_EQ(layered.GetBitnessDetector()({}), DriverBitness64);
    // Each class's connection, unconnected, with one reference for the caller.
    const AttributeMap connectionAttributes{{TString(DataConnectionAttrs::attrServer), TString(u"published.example")}};
    // The constructor's result goes straight into a counted pointer. The count of 1 checked below
    // means that the pointer is the sole owner; a count of 2 would mean a reference nobody here
    // releases, and the connection would outlive the test.
    RefCntPtr<DataConnection> layeredConnection = layered.GetDataConnectionConstructor()(connectionAttributes);
    // This has to be a fatal check, since the next lines dereference the pointer.
    ASSERT_NE(dynamic_cast<SQLLayeredConnection *>(layeredConnection.get()), nullptr);
    EXPECT_EQ(layeredConnection->GetRefCount(), 1);
    EXPECT_EQ(
        layeredConnection->GetConnectionAttribute(TString(DataConnectionAttrs::attrServer)), u"published.example");
    RefCntPtr<DataConnection> remoteConnection = remote.GetDataConnectionConstructor()(connectionAttributes);
    ASSERT_NE(dynamic_cast<RemoteDomainConnection *>(remoteConnection.get()), nullptr);
    EXPECT_EQ(remoteConnection->GetRefCount(), 1);
    // Both connection classes share much of the table above, so this makes sure the protocol
    // constructors were not shared as well: each provider must make its own protocol class.
    EXPECT_NE(FunctionText(layered.GetProtocolConstructor()), FunctionText(remote.GetProtocolConstructor()));

    // The federation answer follows its flag.
    FeatureFlags::GetMutable().Enable(FeatureIds::kLayeredFederation);
    // The check is non-fatal on purpose of order: even when it fails, the next line still turns
    // the flag off. The flag is process-wide, and the table above expects "no" for this operation,
    // so leaving it on would break a repeated run of this test.
    EXPECT_TRUE(layered.CanParticipateInFederatedConnection());
    FeatureFlags::GetMutable().Disable(FeatureIds::kLayeredFederation);
}

TEST(LayeredProvidersAnswers, TheSharedConfigurationFactoryMakesAPublishedSourceConfiguration)
{
    // The factory is copied out of a temporary provider that is destroyed at the end of this
    // statement. The calls below therefore also require that the factory keeps no tie to the
    // provider that gave it.
    const auto factory = Connect::SQLLayeredProvider().GetConnectionConfigFactory();
    ASSERT_TRUE(factory);
    // Neither a data source nor an info provider is passed, so the factory must accept null for
    // both. The name is the one argument that carries a value, and it must come back from GetName.
    RefCntPtr<DSConnectionConfig> config = factory(nullptr, nullptr, TString(u"published"));
    ASSERT_TRUE(config);
    EXPECT_NE(dynamic_cast<CorvaneServerConnectionConfig *>(config.get()), nullptr);
    EXPECT_EQ(config->GetConnectionType(), DSConnectionConfig::ConnectionTypePublished);
    EXPECT_EQ(config->GetName(), u"published");
    EXPECT_EQ(config->GetRefCount(), 1);
    const auto remoteFactory = Connect::RemoteDomainProvider().GetConnectionConfigFactory();
    // A std::function gives its target only when asked for exactly the stored type, and null
    // otherwise. Were the factory turned into a lambda, both targets would be null, so they are
    // asserted before the comparison below dereferences them.
    ASSERT_NE(factory.target<ConfigFactoryFunction>(), nullptr);
    ASSERT_NE(remoteFactory.target<ConfigFactoryFunction>(), nullptr);
    EXPECT_EQ(*factory.target<ConfigFactoryFunction>(), *remoteFactory.target<ConfigFactoryFunction>());
}

// A local registry is used, so the process-wide one that the real-protocol tests below rely on is
// not touched.
TEST(LayeredProvidersRegistration, EachCallRegistersBothProvidersAnew)
{
    Connect::Registry registry;
    Connect::RegisterLayeredProviders(registry);
    // This reference is held across the second registration. The first provider therefore stays
    // alive, and the new one can't be placed at the same address, which would make the comparison
    // of the two pointers meaningless.
    RefCntPtr<Connect::Provider> first = registry.FindProvider(TString(SQLLayeredConstants::valueClassAttr));
    EXPECT_NE(dynamic_cast<Connect::SQLLayeredProvider *>(first.get()), nullptr);
    EXPECT_NE(dynamic_cast<Connect::RemoteDomainProvider *>(
                  registry.FindProvider(TString(RemoteDomainConstants::valueClassAttr)).get()),
        nullptr);
    Connect::RegisterLayeredProviders(registry);
    RefCntPtr<Connect::Provider> second = registry.FindProvider(TString(SQLLayeredConstants::valueClassAttr));
    EXPECT_NE(dynamic_cast<Connect::SQLLayeredProvider *>(second.get()), nullptr);
    EXPECT_NE(first, second);
    // Two calls with two providers each make four registrations but leave two classes: the second
    // call replaces the entries of the first and adds none.
    EXPECT_EQ(registry.GetConnectionClasses().size(), 2u);
}

// The published definition the file channel reads: one table of the PostgreSQL fixture.
std::string PublishedDefinition()
{
    // Connection details come from the fixture when the text is built, and the driver, user and
    // password are escaped because a quote or ampersand in them would break the XML attribute.
    const auto postgres = CorTest::PostgresFixture::Load();
    // The relation and the two columns must agree with the lp_items table made in SetUpTestSuite:
    // an integer id and a text label. A column changed in one place has to be changed in the
    // other, and in the query of the test as well.
    return "<?xml version='1.0' encoding='utf-8'?>\n<datasource name='lp' version='18.1'>"
           "<connection class='genericodbc' odbc-driver='" +
        CorTest::XmlAttributeText(CorTest::OdbcFixture::Load().postgresDriver) + "' server='" + postgres.host +
        "' port='" + std::to_string(postgres.port) + "' database='" + postgres.database + "' username='" +
        CorTest::XmlAttributeText(postgres.user) + "' password='" + CorTest::XmlAttributeText(postgres.password) +
        "' odbc-connect-string-extras='BoolsAsChar=0'>"
        "<relation name='lp_items' table='[public].[lp_items]' type='table'/></connection>"
        "<column name='[id]' datatype='integer' role='dimension'/>"
        "<column name='[label]' datatype='string' role='dimension'/></datasource>";
}

// Tests of protocols made through the process-wide registry. The table and the registration are
// shared by the suite, while the folder, pool, cache and session are new for each test.
class LayeredProvidersReal : public ::testing::Test
{
protected:
    // GoogleTest runs this once, before the first test of the suite, so the tests must treat the
    // table as read-only: a row changed by one would be seen by the next.
    static void SetUpTestSuite()
    {
        CorTest::RegisterDesktopDataSourcesOnce();
        // The drop comes first so that a table left by an earlier run does not make CREATE fail.
        // The insert gives 25 rows, from 1 with "item 1" to 25 with "item 25".
        CorTest::PsqlRows("DROP TABLE IF EXISTS lp_items; CREATE TABLE lp_items (id integer, label text); "
                          "INSERT INTO lp_items SELECT g, 'item ' || g FROM generate_series(1, 25) AS g");
        // The process-wide registry is used because the tests look their providers up there.
        // Registering again in the same process is harmless, as it replaces the entries.
        Connect::RegisterLayeredProviders(Connect::Registry::Instance());
    }

    void SetUp() override
    {
        // The default context gets this test's pool and cache before the session is created;
        // TearDown undoes the steps in the opposite order.
        DataSession::InitializeDefaultContext(m_pool, m_cache);
        m_session = new DataSession();
        m_session->GetSessionContext()->SetSessionId(TString(u"layered-providers"));
    }

    void TearDown() override
    {
        // The session is closed and its reference dropped while the default context still exists;
        // the context is released last.
        m_session->Close();
        m_session.reset();
        DataSession::ReleaseDefaultContext();
    }

    // Runs the work under this test's session context by way of the session thread helper, so
    // protocols are made and queried with a session in place.
    void InSession(const std::function<void()> &work)
    {
        CorTest::RunInSessionThread(m_session->GetSessionContext(), work);
    }

    // Declared first and so destroyed last: the folder outlives the session, the cache and the
    // pool declared after it.
    CorTest::TempDir m_folder;
    RefCntPtr<ProtocolPool> m_pool = ProtocolPool::MakeNew(std::make_unique<MinTempNamespaceEditor>(), 8, 0);
    std::shared_ptr<QueryCacheService> m_cache = QueryCacheService::MakeNew(16, 100, true);
    RefCntPtr<DataSession> m_session;
};

// Covers the whole path: the definition is written to a file, the registered constructor makes a
// protocol over it, and the rows it returns are compared with those psql reads from the same
// table.
TEST_F(LayeredProvidersReal, TheLayeredProtocolConstructorServesThePostgresDefinitionThroughTheFileChannel)
{
    const std::filesystem::path definition = m_folder / "published.cds";
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // definition is complete on disk before a protocol opens it.
    std::ofstream(definition, std::ios::binary) << PublishedDefinition();
    // With the file channel, the database attribute holds the path of the definition, not a
    // database's name. The PostgreSQL database is named only inside that file.
    const AttributeMap attributes{
        {TString(DataConnectionAttrs::attrClass), TString(SQLLayeredConstants::valueClassAttr)},
        {TString(SQLLayeredConstants::attrChannel), TString(SQLLayeredConstants::channelFile)},
        {TString(DataConnectionAttrs::attrDatabase), TString::fromUtf8(definition.string())}};

    // A fatal assertion inside the lambda leaves the lambda and not the test body, so checks that
    // depend on one another are kept together in here.
    InSession([&] {
        RefCntPtr<Connect::Provider> provider =
            Connect::Registry::Instance().FindProvider(TString(SQLLayeredConstants::valueClassAttr));
        ASSERT_TRUE(provider);
        RefCntPtr<IProtocol> protocol = provider->GetProtocolConstructor()(attributes);
        ASSERT_TRUE(protocol);
        ASSERT_NE(dynamic_cast<LayeredProtocol *>(protocol.get()), nullptr);
        // As a connection does first: the dialect opens the channel's link to the definition.
        ASSERT_NE(protocol->GetBaseDialect(), nullptr);

        // The query names the columns as the definition does, without brackets: id for [id] and
        // label for [label].
        const TString document = CorTest::LayeredProxyQueryDocument({u"id", u"label"});
        RefCntPtr<TupleSource> rows = protocol->RunQuery(RawQuery(document, false, false, false, true), {});
        ASSERT_TRUE(rows);
        // The expected rows are read afresh from the table and not written out here, so changing
        // the number of generated rows needs no change to this check.
        EXPECT_EQ(CorTest::Rows(*rows), CorTest::PsqlRows("SELECT id, label FROM lp_items"));
    });
}

// This protocol answers with nothing instead of failing: a null table list, a null tuple source
// and no metadata records. Callers must therefore test the results before using them.
TEST_F(LayeredProvidersReal, TheRemoteDomainProtocolConstructorGivesTheEmptyRemoteDomainProtocol)
{
    const AttributeMap attributes{
        {TString(DataConnectionAttrs::attrClass), TString(RemoteDomainConstants::valueClassAttr)},
        {TString(RemoteDomainConstants::attrRQSPath), TString(u"/rqs/sales")}};
    InSession([&] {
        RefCntPtr<Connect::Provider> provider =
            Connect::Registry::Instance().FindProvider(TString(RemoteDomainConstants::valueClassAttr));
        ASSERT_TRUE(provider);
        RefCntPtr<IProtocol> protocol = provider->GetProtocolConstructor()(attributes);
        ASSERT_NE(dynamic_cast<RemoteDomainProtocol *>(protocol.get()), nullptr);
        EXPECT_FALSE(protocol->EnumerateTables(attributes));
        EXPECT_FALSE(protocol->RunQuery(RawQuery(TString(u"SELECT 1"), true, false, false, true), {}));
        std::vector<MetadataRecord> records;
        // Metadata comes back through the caller's vector, so "nothing" shows as a vector that is
        // still empty after the call, not as a null result.
        protocol->ReadMetadata(attributes, records);
        EXPECT_TRUE(records.empty());
    });
}

} // namespace layered_providers_test
