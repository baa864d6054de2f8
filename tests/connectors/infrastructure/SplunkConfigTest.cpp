// Splunk's saved searches, the tables its connection lists, are offered as standard connections,
// and choosing one builds a table relation over it on a copy of the data source's connection.
#include "connectors/infrastructure/SplunkConnectionConfig.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/support/LogicExpression.h"
#include "tests/support/ScriptedProtocol.h"

#include <gtest/gtest.h>

namespace splunk_config_test {

using CorTest::ScriptedCall;
using Names = std::vector<TString>;

// The two components let the tests give the same leaf to two saved searches that differ in their
// first part.
QualifiedName SavedSearch(const char16_t *app, const char16_t *name)
{
    return QualifiedName({TString(app), TString(name)});
}

// Built in order of dependence: the script answers for the connection, the connection is the data
// source's one leaf, and the config is opened over that data source by the leaf's name. The
// members stay public so that a test can reach each layer by itself.
struct SplunkSetup
{
    RefCntPtr<CorTest::ProtocolScript> script{new CorTest::ProtocolScript};
    RefCntPtr<DataConnection> connection;
    RefCntPtr<DataSource> dataSource;
    RefCntPtr<SplunkConnectionConfig> config;

    explicit SplunkSetup(bool connect = true)
    {
        // Two of the three names share the leaf "Errors by host", so a lookup by leaf has to
        // choose between them. The order matters, since the first one listed is the one expected
        // later.
        script->SetTables({SavedSearch(u"search", u"Errors by host"), SavedSearch(u"ops", u"Logins"),
            SavedSearch(u"archive", u"Errors by host")});
        connection = CorTest::MakeScriptedSQLConnection(script,
            AttributeMap{{DataConnectionAttrs::attrClass, SplunkConstants::valueClassAttr},
                {DataConnectionAttrs::attrName, u"leaf"}});
        dataSource = new DataSource(TString(u"logs"), connection);
        // The name passed here must equal the connection's name attribute, because the config
        // finds its connection within a data source by that name.
        config = new SplunkConnectionConfig(dataSource, nullptr, TString(u"leaf"));
        // Left unconnected, the same setup gives the answers of a config that is still offline.
        if (connect)
            config->Connect();
    }
};

// The same list goes through an offline config and then a connected one, so it shows both what a
// refused call leaves alone and what a successful call adds.
TEST(SplunkConfig, SavedSearchesAreAppendedAsStandardConnectionsOnceConnected)
{
    SplunkSetup offline(false);
    EXPECT_FALSE(offline.config->ShouldEnumerateStandardConnections());
    // The list starts with one entry to show that neither a refused nor a successful call clears
    // it.
    Names names{TString(u"kept")};
    EXPECT_EQ(offline.config->EnumerateStandardConnections(names), DSConnectionConfig::ErrorCodeNotConnected);
    EXPECT_EQ(names, Names{TString(u"kept")});

    // The server field starts with the default scheme; the search field has its placeholder.
    EXPECT_EQ(offline.config->GetDefaultServerName(), TString(SplunkConstants::valueDefaultProtocol));
    EXPECT_EQ(offline.config->GetStandardConnectionPlaceholderText(), LookupTStr(1076798071));

    SplunkSetup splunk;
    EXPECT_TRUE(splunk.config->ShouldEnumerateStandardConnections());
    EXPECT_EQ(splunk.config->EnumerateStandardConnections(names), DSConnectionConfig::ErrorCodeDone);
    // Just the leaf of each name is added, in the script's order, and the repeated "Errors by
    // host" is kept rather than merged.
    const Names once{TString(u"kept"), TString(u"Errors by host"), TString(u"Logins"), TString(u"Errors by host")};
    EXPECT_EQ(names, once);
    // The list is appended to as it is: a second call leaves every saved search twice in it.
    EXPECT_EQ(splunk.config->EnumerateStandardConnections(names), DSConnectionConfig::ErrorCodeDone);
    // One entry kept, three added by the first call and three by the second make 7.
    EXPECT_EQ(names.size(), 7u);
    // Two successful enumerations cost one reading of the tables, so the second is answered from
    // what was already read. The offline setup has a script of its own and doesn't count here.
    EXPECT_EQ(splunk.script->Calls(ScriptedCall::EnumerateTables), 1);
}

TEST(SplunkConfig, ASavedSearchBecomesATableRelationOnACopyOfTheDataSourcesConnection)
{
    SplunkSetup splunk;
    const RefCntPtr<SQLRelation> relation =
        splunk.config->GetStandardConnectionSQLRelation(splunk.dataSource.get(), TString(u"Errors by host"));
    // The cast shows which kind of relation was built. The assertion stops the test on null,
    // because the checks below dereference the pointer.
    const auto *table = dynamic_cast<const SQLTableRelation *>(relation.get());
    ASSERT_NE(table, nullptr);
    // The leaf part alone matches: the first of two such saved searches is meant.
    EXPECT_EQ(table->GetTableName(), SavedSearch(u"search", u"Errors by host"));
    EXPECT_EQ(table->GetName(), TString(u"Errors by host"));
    EXPECT_EQ(table->GetConnectionName(), TString(u"leaf"));
    // The data source's own connection reads nothing new.
    EXPECT_FALSE(static_cast<SQLConnection &>(*splunk.connection).GetRelation());

    // An unconnected config and a null data source both give an empty relation instead of an
    // exception.
    SplunkSetup offline(false);
    EXPECT_FALSE(offline.config->GetStandardConnectionSQLRelation(offline.dataSource.get(), TString(u"Logins")));
    EXPECT_FALSE(splunk.config->GetStandardConnectionSQLRelation(nullptr, TString(u"Logins")));
}

// One failure is seen at two levels: the inner method raises a logic exception, and
// RelationForStandardConnection turns the same case into a DataSourceException that names the
// search.
TEST(SplunkConfig, ANameNoLongerOnTheServerIsTheLogicExceptionAndAtTheDialogOneClearError)
{
    SplunkSetup splunk;
    // The text compared is the failed condition itself, so rewording that condition in the
    // connector changes what is expected here.
    EXPECT_EQ(CorTest::LogicExpressionOf([&] {
        splunk.config->GetStandardConnectionSQLRelation(splunk.dataSource.get(), TString(u"Deleted search"));
    }),
        TString(u"savedSearchIter != tables.end()"));
    try {
        splunk.config->RelationForStandardConnection(splunk.dataSource.get(), TString(u"Deleted search"));
        // FAIL leaves the test at once, so a missing exception also skips the checks after the
        // catch.
        FAIL() << "no exception";
    } catch (const DataSourceException &exception) {
        EXPECT_TRUE(exception.GetMessage().contains(u"\"Deleted search\"")) << exception.GetMessage().toUtf8();
    }
    // Both failed attempts must leave the data source's own connection without a relation.
    EXPECT_FALSE(static_cast<SQLConnection &>(*splunk.connection).GetRelation());
    // A name still offered goes through the same boundary.
    EXPECT_TRUE(splunk.config->RelationForStandardConnection(splunk.dataSource.get(), TString(u"Logins")));
}

// The two data sources fail at successive steps: the first has no connection of the config's name,
// the second has one that isn't an SQL connection. The differing expressions tell the steps apart.
TEST(SplunkConfig, ADataSourceWithoutTheConnectionOrAConnectionNotOfSQLIsALogicException)
{
    SplunkSetup splunk;
    // With no attributes the connection has no name, so looking for "leaf" finds nothing in this
    // data source.
    const RefCntPtr<DataSource> other(
        new DataSource(TString(u"other"), CorTest::MakeScriptedSQLConnection(splunk.script, AttributeMap())));
    EXPECT_EQ(CorTest::LogicExpressionOf(
                  [&] { splunk.config->GetStandardConnectionSQLRelation(other.get(), TString(u"Logins")); }),
        TString(u"m_ptr"));
    // This connection is named "leaf", so it is found, but it derives from plain DataConnection
    // and fails at the later check for SQL.
    const RefCntPtr<DataSource> notSQL(new DataSource(TString(u"logs"),
        new CorTest::ScriptedConnection<DataConnection>(
            splunk.script, AttributeMap{{DataConnectionAttrs::attrName, u"leaf"}})));
    EXPECT_EQ(CorTest::LogicExpressionOf(
                  [&] { splunk.config->GetStandardConnectionSQLRelation(notSQL.get(), TString(u"Logins")); }),
        TString(u"sqlConn"));
}

} // namespace splunk_config_test
