// Composite's catalogs and Snowflake's warehouses are asked of the connection's protocol once and
// kept; a configuration that is not connected answers 1, and a failing protocol keeps nothing.
#include "connectors/infrastructure/CompositeConnectionConfig.h"
#include "connectors/infrastructure/SnowflakeConnectionConfig.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/support/ScriptedProtocol.h"

#include <gtest/gtest.h>

namespace catalog_caches_test {

using CorTest::ScriptedCall;
using Names = std::vector<TString>;

// A configuration of the class over a scripted connection of its data source, connected unless
// asked not to be.
template<typename Config>
struct Scripted
{
    // Shared with the connection, so answers and failures can be changed after the configuration
    // is built.
    RefCntPtr<CorTest::ProtocolScript> script{new CorTest::ProtocolScript};
    RefCntPtr<DataConnection> connection;
    RefCntPtr<Config> config;

    // Builds the connection, its data source and the configuration. The connection exists even
    // when connect is false; only the Connect call is left out.
    explicit Scripted(bool connect = true, AttributeMap extra = {})
    {
        AttributeMap attributes{
            {DataConnectionAttrs::attrName, u"leaf"}, {DataConnectionAttrs::attrServer, u"db.example.test"}};
        // insert keeps entries that are already there, so extra can add attributes but cannot
        // replace the name or the server given above.
        attributes.insert(extra.begin(), extra.end());
        connection = CorTest::MakeScriptedSQLConnection(script, attributes);
        config = new Config(
            RefCntPtr<const DataSource>(new DataSource(TString(u"sales"), connection)), nullptr, TString(u"leaf"));
        if (connect)
            config->Connect();
    }
};

const TString kNoCatalog(CompositeConstants::valueNoCatalog);

// A string value as the protocol's rows carry it, for scripting warehouse names.
DataValue Text(const char16_t *text)
{
    return DataValue(GetBinaryCollation(), TString(text));
}

// The no-catalog entry is the configuration's own and comes first; the protocol supplies only the
// names after it.
TEST(CatalogCaches, CompositeAsksForItsCatalogsOnceBehindTheNoCatalogEntryUntilTheListIsCleared)
{
    Scripted<CompositeConnectionConfig> composite;
    composite.script->SetDatabases({TString(u"sales"), TString(u"hr")});
    // A leftover name shows that the output is replaced, not appended to.
    Names names{TString(u"left over")};
    EXPECT_EQ(composite.config->EnumerateDatabases(names), DSConnectionConfig::ErrorCodeDone);
    // The protocol's order is kept: sales stays before hr, which sorting would turn round.
    const Names expected{kNoCatalog, TString(u"sales"), TString(u"hr")};
    EXPECT_EQ(names, expected);
    // The protocol was handed the connection's attributes.
    EXPECT_EQ(LookupString(
                  composite.script->LastAttributes(ScriptedCall::EnumerateDatabases), DataConnectionAttrs::attrServer),
        TString(u"db.example.test"));

    // The script now differs from what was listed, so getting the old names again proves that the
    // kept list answered.
    composite.script->SetDatabases({TString(u"changed")});
    Names again;
    EXPECT_EQ(composite.config->EnumerateDatabases(again), DSConnectionConfig::ErrorCodeDone);
    EXPECT_EQ(again, expected);
    EXPECT_EQ(composite.script->Calls(ScriptedCall::EnumerateDatabases), 1);

    // Clearing makes the next call ask again, and the changed script becomes visible with the
    // second request.
    composite.config->ClearDatabaseCache();
    EXPECT_EQ(composite.config->EnumerateDatabases(again), DSConnectionConfig::ErrorCodeDone);
    EXPECT_EQ(again, (Names{kNoCatalog, TString(u"changed")}));
    EXPECT_EQ(composite.script->Calls(ScriptedCall::EnumerateDatabases), 2);
}

// The caller gets something to show even without a connection, but the return code still says that
// the list is not the server's.
TEST(CatalogCaches, CompositeNotConnectedListsOnlyItsNoCatalogEntryAndKeepsNothing)
{
    Scripted<CompositeConnectionConfig> composite(false);
    composite.script->SetDatabases({TString(u"sales")});
    Names names{TString(u"left over")};
    EXPECT_EQ(composite.config->EnumerateDatabases(names), DSConnectionConfig::ErrorCodeNotConnected);
    EXPECT_EQ(names, Names{kNoCatalog});
    EXPECT_EQ(composite.script->Calls(ScriptedCall::EnumerateDatabases), 0);

    // The same configuration now gives the full list, so the single entry returned earlier was not
    // kept as its answer.
    composite.config->Connect();
    EXPECT_EQ(composite.config->EnumerateDatabases(names), DSConnectionConfig::ErrorCodeDone);
    EXPECT_EQ(names, (Names{kNoCatalog, TString(u"sales")}));
}

// The failure must not be remembered as an empty list, which would hide the catalogs for as long
// as the list is kept.
TEST(CatalogCaches, AProtocolFailurePassesToTheCallerAndTheNextCallAsksAgain)
{
    Scripted<CompositeConnectionConfig> composite;
    composite.script->SetDatabases({TString(u"sales")});
    composite.script->Fail(ScriptedCall::EnumerateDatabases, DataSourceException(TString(u"catalogs refused"), 4));
    Names names;
    EXPECT_THROW(composite.config->EnumerateDatabases(names), DataSourceException);
    // Clearing the failure leaves the scripted databases in place, so the retry succeeds without
    // scripting them again.
    composite.script->ClearFailure(ScriptedCall::EnumerateDatabases);
    EXPECT_EQ(composite.config->EnumerateDatabases(names), DSConnectionConfig::ErrorCodeDone);
    EXPECT_EQ(names, (Names{kNoCatalog, TString(u"sales")}));
    // The failed call counts as well: one refused and one answered.
    EXPECT_EQ(composite.script->Calls(ScriptedCall::EnumerateDatabases), 2);

    Scripted<SnowflakeConnectionConfig> snowflake;
    // Warehouses come through the extended query and not a call of their own, so they are scripted
    // as rows: here one row with one value.
    snowflake.script->SetExtendedQueryRows(
        TString(ProtocolQueryAttributes::valueQT_EnumerateWarehouses), {std::vector<DataValue>{Text(u"WH")}});
    snowflake.script->Fail(ScriptedCall::ExtendedQuery, DataSourceException(TString(u"query refused"), 4));
    EXPECT_THROW(snowflake.config->EnumerateWarehouses(names), DataSourceException);
    snowflake.script->ClearFailure(ScriptedCall::ExtendedQuery);
    EXPECT_EQ(snowflake.config->EnumerateWarehouses(names), DSConnectionConfig::ErrorCodeDone);
    EXPECT_EQ(names, Names{TString(u"WH")});
    EXPECT_EQ(snowflake.script->Calls(ScriptedCall::ExtendedQuery), 2);
}

// Choosing the same catalog again still removes the schema; there is no shortcut for an unchanged
// value.
TEST(CatalogCaches, CompositeChoosingACatalogDropsTheSchemaEvenWhenTheCatalogStays)
{
    Scripted<CompositeConnectionConfig> composite(true, {{CompositeConstants::attrCatalog, u"sales"}});
    EXPECT_EQ(composite.config->DatabaseName(), TString(u"sales"));
    AttributeMap attributes{{CompositeConstants::attrCatalog, u"sales"}, {DataConnectionAttrs::attrSchema, u"dbo"}};
    composite.config->SetDatabaseName(attributes, TString(u"sales"));
    // Comparing the whole map shows both that the schema's key is gone and that nothing else was
    // added.
    EXPECT_EQ(attributes, (AttributeMap{{CompositeConstants::attrCatalog, u"sales"}}));
    // A configuration whose connection names no catalog reads the empty text.
    EXPECT_EQ(Scripted<CompositeConnectionConfig>(false).config->DatabaseName(), TString());
}

// The request is made with a changed copy of the connection's attributes: the query type is added
// and the current warehouse is taken out.
TEST(CatalogCaches, SnowflakeAsksForItsWarehousesOnceWithoutTheCurrentOne)
{
    Scripted<SnowflakeConnectionConfig> snowflake(true, {{DataConnectionAttrs::attrWarehouse, u"CURRENT_WH"}});
    // A NULL value is the empty text; a step without a tuple adds nothing.
    snowflake.script->SetExtendedQueryRows(TString(ProtocolQueryAttributes::valueQT_EnumerateWarehouses),
        {std::vector<DataValue>{Text(u"LOAD_WH")}, std::vector<DataValue>{DataValue::MakeNull(DT_STRING)}, std::nullopt,
            std::vector<DataValue>{Text(u"REPORT_WH")}});
    Names names{TString(u"left over")};
    EXPECT_EQ(snowflake.config->EnumerateWarehouses(names), DSConnectionConfig::ErrorCodeDone);
    // Four scripted steps give three names: the NULL becomes an empty name in its place, and the
    // step without a tuple is skipped without ending the list.
    const Names expected{TString(u"LOAD_WH"), TString(), TString(u"REPORT_WH")};
    EXPECT_EQ(names, expected);
    // These are the attributes of the request itself, so the checks show what was added, removed
    // and passed on.
    const AttributeMap asked = snowflake.script->LastAttributes(ScriptedCall::ExtendedQuery);
    EXPECT_EQ(asked.count(DataConnectionAttrs::attrWarehouse), 0u);
    EXPECT_EQ(LookupString(asked, ProtocolQueryAttributes::attrQueryType),
        TString(ProtocolQueryAttributes::valueQT_EnumerateWarehouses));
    EXPECT_EQ(LookupString(asked, DataConnectionAttrs::attrServer), TString(u"db.example.test"));
    // The connection keeps its own warehouse.
    EXPECT_EQ(snowflake.config->WarehouseName(), TString(u"CURRENT_WH"));

    Names again;
    EXPECT_EQ(snowflake.config->EnumerateWarehouses(again), DSConnectionConfig::ErrorCodeDone);
    EXPECT_EQ(again, expected);
    // The kept list holds the empty name too and is returned whole, with no second request.
    EXPECT_EQ(snowflake.script->Calls(ScriptedCall::ExtendedQuery), 1);
}

// An empty answer is a success but is not kept, so warehouses that appear later are found without
// clearing anything.
TEST(CatalogCaches, SnowflakesEmptyAnswerKeepsNothingSoTheNextCallAsksAgain)
{
    Scripted<SnowflakeConnectionConfig> snowflake;
    const TString queryType(ProtocolQueryAttributes::valueQT_EnumerateWarehouses);
    snowflake.script->SetExtendedQueryRows(queryType, {});
    Names names{TString(u"left over")};
    EXPECT_EQ(snowflake.config->EnumerateWarehouses(names), DSConnectionConfig::ErrorCodeDone);
    EXPECT_TRUE(names.empty());
    // Only the scripted answer changes here; the configuration is not reset, so the new name can
    // come only from a second request.
    snowflake.script->SetExtendedQueryRows(queryType, {std::vector<DataValue>{Text(u"NEW_WH")}});
    EXPECT_EQ(snowflake.config->EnumerateWarehouses(names), DSConnectionConfig::ErrorCodeDone);
    EXPECT_EQ(names, Names{TString(u"NEW_WH")});
    EXPECT_EQ(snowflake.script->Calls(ScriptedCall::ExtendedQuery), 2);

    // No tuple source at all is an empty answer too.
    Scripted<SnowflakeConnectionConfig> silent;
    // No rows were scripted for this one, unlike the empty set of rows above, and the result must
    // be the same.
    EXPECT_EQ(silent.config->EnumerateWarehouses(names), DSConnectionConfig::ErrorCodeDone);
    EXPECT_TRUE(names.empty());

    Scripted<SnowflakeConnectionConfig> offline(false);
    // Unlike Composite, which still lists its no-catalog entry, Snowflake without a connection
    // leaves the output empty.
    names = {TString(u"left over")};
    EXPECT_EQ(offline.config->EnumerateWarehouses(names), DSConnectionConfig::ErrorCodeNotConnected);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(offline.script->Calls(ScriptedCall::ExtendedQuery), 0);
}

} // namespace catalog_caches_test
