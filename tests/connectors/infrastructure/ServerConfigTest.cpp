// The published data source's configuration: its class and type, the caption without the
// server's scheme, the data source it creates, and the answers feature 460078004 decides.
#include "connectors/infrastructure/ConnectionConfigs.h"
#include "connectors/infrastructure/ProviderFactories.h"
#include "dataserver/layered/SQLLayeredConnection.h"
#include "platform/corcore/FeatureFlags.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/cordata/DataConnectionFactory.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/NamespaceEditor.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/support/LogicExpression.h"
#include "tests/support/ScriptedProtocol.h"

#include <gtest/gtest.h>

namespace server_config_test {

using CorTest::ScriptedCall;

// Makes sure the layered connection class can be created during each test and leaves the shared
// registry and feature flags tidy afterwards. The tests then build configurations either with no
// data source, which makes them new connections, or over scripted ones.
class ServerConfig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The data source a configuration creates has a connection of the layered class.
        const TString layered(SQLLayeredConstants::valueClassAttr);
        // Registers the class only if nobody has done so, and remembers that. TearDown then
        // removes just what this fixture added and leaves a registration made elsewhere in place.
        m_registeredLayered = !DataConnectionImpls::Find(layered);
        if (m_registeredLayered)
            DataConnectionImpls::Register(
                layered, &Connect::factories::CreateConnection<SQLLayeredConnection>, nullptr, nullptr);
    }
    // Runs after a failed ASSERT as well, so a test that stops while the federation feature is on
    // does not pass that state to the next one.
    void TearDown() override
    {
        FeatureFlags::GetMutable().Disable(FeatureIds::kLayeredFederation);
        if (m_registeredLayered)
            DataConnectionImpls::Remove(TString(SQLLayeredConstants::valueClassAttr));
    }

    // The null data source is what makes the result a new connection, able to create a data
    // source. Tests for an existing one construct the configuration themselves.
    static RefCntPtr<CorvaneServerConnectionConfig> NewConfig()
    {
        return new CorvaneServerConnectionConfig(nullptr, nullptr, TString(u"published"));
    }
    static void SetFederation(bool on)
    {
        if (on)
            FeatureFlags::GetMutable().Enable(FeatureIds::kLayeredFederation);
        else
            FeatureFlags::GetMutable().Disable(FeatureIds::kLayeredFederation);
    }

private:
    bool m_registeredLayered = false;
};

TEST_F(ServerConfig, ItIsTheLayeredClassOfAPublishedDataSource)
{
    const RefCntPtr<CorvaneServerConnectionConfig> config = NewConfig();
    EXPECT_EQ(config->GetConnectionClass(), TString(SQLLayeredConstants::valueClassAttr));
    EXPECT_EQ(config->GetConnectionType(), DSConnectionConfig::ConnectionTypePublished);
    EXPECT_TRUE(config->CanRetrieveRowLevelData());
    EXPECT_TRUE(config->IsNewConnection());
    config->SetName(TString(u"renamed"));
    EXPECT_EQ(config->GetName(), TString(u"renamed"));
    // The database name has no separate storage to keep in step: setting the attribute is enough
    // for GetDatabaseName to return it.
    config->SetConnectionAttribute(TString(DataConnectionAttrs::attrDatabase), TString(u"Sales"));
    EXPECT_EQ(config->GetDatabaseName(), TString(u"Sales"));
    EXPECT_EQ(config->GenerateUniqueConnectionName(), TString(SQLLayeredConstants::valueClassAttr) + u".1");
}

TEST_F(ServerConfig, TheCaptionIsTheServerNameWithoutItsWebScheme)
{
    const struct
    {
        const char16_t *server;
        const char16_t *caption;
    } cases[] = {
        {u"https://h", u"h"},
        {u"http://h", u"h"},
        // Case-sensitivity 0 ignores case.
        {u"HTTPS://h", u"h"},
        {u"Http://h", u"h"},
        {u"https://", u""},
        {u"https://a://b", u"a://b"},
        {u"ftp://h", u"ftp://h"},
        {u"h", u"h"},
        {u"", u""},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(TString(testCase.server).toUtf8());
        // A fresh configuration for each case keeps one server name from influencing the next
        // caption.
        const RefCntPtr<CorvaneServerConnectionConfig> config = NewConfig();
        config->SetConnectionAttribute(TString(DataConnectionAttrs::attrServer), TString(testCase.server));
        EXPECT_EQ(config->DefaultDataSourceCaption(), TString(testCase.caption));
    }
}

TEST_F(ServerConfig, ANewDataSourceCarriesTheCaptionAndAnExistingOneIsALogicException)
{
    const RefCntPtr<CorvaneServerConnectionConfig> config = NewConfig();
    config->SetConnectionAttribute(TString(DataConnectionAttrs::attrServer), TString(u"https://online.example.test"));
    MinTempNamespaceEditor editor;
    const RefCntPtr<DataSource> created = config->CreateDataSource(editor);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->GetCaption(), TString(u"online.example.test"));
    EXPECT_EQ(created->GetDataConnection()->GetClass(), TString(SQLLayeredConstants::valueClassAttr));
    // Only the caption loses the scheme. The connection keeps the full server address, so the
    // choice between http and https is not lost.
    EXPECT_EQ(created->GetDataConnection()->GetConnectionAttribute(TString(DataConnectionAttrs::attrServer)),
        TString(u"https://online.example.test"));
    // A caption the user gave wins.
    config->SetDataSourceCaption(TString(u"Sales"));
    EXPECT_EQ(config->CreateDataSource(editor)->GetCaption(), TString(u"Sales"));

    // This configuration wraps the data source just created, so creating another breaks its
    // precondition. The expected text is the condition that failed, which tells this exception
    // apart from any other logic error.
    const RefCntPtr<CorvaneServerConnectionConfig> existing(
        new CorvaneServerConnectionConfig(created, nullptr, TString(u"published")));
    EXPECT_EQ(CorTest::LogicExpressionOf([&] { existing->CreateDataSource(editor); }), TString(u"!GetDataSource()"));
}

TEST_F(ServerConfig, WithoutFederationItIsNeitherRelationalNorALeafAndTakesNoTable)
{
    RefCntPtr<CorTest::ProtocolScript> script(new CorTest::ProtocolScript);
    const RefCntPtr<DataConnection> leaf = CorTest::MakeScriptedSQLConnection(script,
        AttributeMap{{DataConnectionAttrs::attrClass, SQLLayeredConstants::valueClassAttr},
            {DataConnectionAttrs::attrName, u"published"}});
    // A federated data source with a single leaf whose name, "published", matches the one given to
    // the configuration.
    const RefCntPtr<const DataSource> federated = DataSource::MakeFederated(TString(u"sales"), {leaf});
    const RefCntPtr<CorvaneServerConnectionConfig> existing(
        new CorvaneServerConnectionConfig(federated, nullptr, TString(u"published")));
    existing->Connect();
    // A precondition for the checks below: a new connection is not a leaf even with the feature
    // on, so the answers would prove little if this were one.
    ASSERT_FALSE(existing->IsNewConnection());

    SetFederation(false);
    EXPECT_FALSE(existing->IsRelationalConfig());
    EXPECT_EQ(existing->AsRelationalConfig(), nullptr);
    // The cast to const selects the const overload, which has to agree with the non-const one
    // above.
    EXPECT_EQ(static_cast<const CorvaneServerConnectionConfig &>(*existing).AsRelationalConfig(), nullptr);
    EXPECT_FALSE(existing->IsLeafConfig());
    EXPECT_FALSE(existing->CanAddTable());

    // The same object now gives the opposite answers, so the feature is consulted when each
    // question is asked and not fixed at construction.
    SetFederation(true);
    EXPECT_TRUE(existing->IsRelationalConfig());
    EXPECT_EQ(existing->AsRelationalConfig(), existing.get());
    EXPECT_TRUE(existing->IsLeafConfig());
    EXPECT_TRUE(existing->CanAddTable());
    // A new connection is no leaf yet; one of a data source of its own is none either.
    EXPECT_FALSE(NewConfig()->IsLeafConfig());
    // The same connection in an ordinary data source, with the feature still on: being a leaf
    // takes a federated data source as well as the feature.
    const RefCntPtr<CorvaneServerConnectionConfig> single(
        new CorvaneServerConnectionConfig(new DataSource(TString(u"sales"), leaf), nullptr, TString(u"published")));
    EXPECT_FALSE(single->IsLeafConfig());
}

TEST_F(ServerConfig, ItCanAnalyseDataOnlyWhenItsConnectionConnects)
{
    // The script counts the protocol calls and can be told to fail them, which lets the test see
    // connection attempts that the connection's own state does not show.
    RefCntPtr<CorTest::ProtocolScript> script(new CorTest::ProtocolScript);
    const RefCntPtr<DataConnection> connection = CorTest::MakeScriptedSQLConnection(script,
        AttributeMap{{DataConnectionAttrs::attrClass, SQLLayeredConstants::valueClassAttr},
            {DataConnectionAttrs::attrName, u"published"}});
    const RefCntPtr<CorvaneServerConnectionConfig> config(new CorvaneServerConnectionConfig(
        new DataSource(TString(u"sales"), connection), nullptr, TString(u"published")));
    EXPECT_FALSE(config->IsConnected());

    // Not connected: a copy tries, and the connection itself stays as it was.
    EXPECT_TRUE(config->CanAnalyzeData());
    EXPECT_FALSE(connection->IsConnected());
    // Exactly one attempt reached the protocol although the connection itself is still
    // unconnected, so the attempt was made by the copy.
    EXPECT_EQ(script->Calls(ScriptedCall::Connect), 1);
    config->RefreshConnectedState();
    EXPECT_TRUE(config->IsConnected());

    // The configuration counted as connected a moment ago, so the false answer that follows comes
    // from a new attempt and not from the remembered state. The failure is reported as false and
    // the exception does not reach the caller.
    script->Fail(ScriptedCall::Connect, DataSourceException(TString(u"the server is gone"), 4));
    EXPECT_FALSE(config->CanAnalyzeData());
    // The remembered state changes only now: the refresh meets the scripted failure and turns
    // IsConnected from true to false without throwing.
    config->RefreshConnectedState();
    EXPECT_FALSE(config->IsConnected());

    // With no data source there is no connection to try, and the answer is simply false.
    EXPECT_FALSE(NewConfig()->CanAnalyzeData());
}

} // namespace server_config_test
