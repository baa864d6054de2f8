// SAP HANA's configuration leaves analytic views out of federated queries and offers a table's
// editing command when the table has variables, asking its HANA connection; the connection here
// answers through a scripted subclass.
#include "connectors/hana/HanaConnection.h"
#include "connectors/infrastructure/HanaConnectionConfig.h"
#include "platform/cordata/DataSource.h"
#include "platform/cordata/JoinDescription.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "tests/support/LogicExpression.h"
#include "tests/support/ScriptedProtocol.h"

#include <gtest/gtest.h>

#include <set>

namespace hana_config_test {

using CorTest::ScriptedCall;

// A HANA connection whose analytic views are the test's.
class TestHanaConnection final : public CorTest::ScriptedConnection<HanaConnection>
{
public:
    TestHanaConnection(RefCntPtr<CorTest::ProtocolScript> script, const AttributeMap &attributes,
        std::set<QualifiedName> analyticViews)
        : ScriptedConnection(std::move(script), attributes), m_analyticViews(std::move(analyticViews))
    { }
    int CheckAnalyticView(const QualifiedName &table) override { return m_analyticViews.count(table) ? 1 : 0; }

protected:
    RefCntPtr<DataConnection> CloneImpl() const override { return new TestHanaConnection(*this); }

private:
    std::set<QualifiedName> m_analyticViews;
};

QualifiedName Name(std::vector<TString> parts)
{
    return QualifiedName(std::move(parts));
}

const AttributeMap kAttributes{
    {DataConnectionAttrs::attrClass, HanaConstants::valueClassAttr}, {DataConnectionAttrs::attrName, u"leaf"}};

DBVariablesRef VariablesOf(std::size_t count)
{
    DBVariablesRef variables(new Database_VariablesCollection_DataModel);
    for (std::size_t index = 0; index < count; ++index)
        variables->AddVariable(new Database_Variable_DataModel(
            TString(u"guid-") + TString::number(index), Name({TString(u"P_YEAR")}), TString(u"leaf"), DT_INTEGER));
    return variables;
}

// A configuration over the connection in a data source whose relation reads the orders table under
// the alias "Orders".
RefCntPtr<HanaConnectionConfig> ConfigOver(const RefCntPtr<DataConnection> &connection, bool connect)
{
    if (auto *sqlConnection = dynamic_cast<SQLConnection *>(connection.get()))
        sqlConnection->SetRelation(
            new SQLTableRelation(TString(), TString(u"Orders"), Name({u"SALES", u"ORDERS"}), AttributeMap(), {}));
    RefCntPtr<HanaConnectionConfig> config(
        new HanaConnectionConfig(new DataSource(TString(u"sales"), connection), nullptr, TString(u"leaf")));
    if (connect)
        config->Connect();
    return config;
}

TString EditingCommand(HanaConnectionConfig &config, const char16_t *alias)
{
    return config.ValueForProperty(TString(alias), TString(JoinDescription::HasTableEditingCommand));
}

TEST(HanaConfig, AnAnalyticViewIsLeftOutOfFederationAndAnotherTableIsNot)
{
    RefCntPtr<CorTest::ProtocolScript> script(new CorTest::ProtocolScript);
    const QualifiedName view = Name({u"_SYS_BIC", u"sales/REVENUE"});
    const RefCntPtr<HanaConnectionConfig> config =
        ConfigOver(new TestHanaConnection(script, kAttributes, {view}), false);
    EXPECT_TRUE(config->ShouldDisableTableForFederation(view));
    EXPECT_FALSE(config->ShouldDisableTableForFederation(Name({u"SALES", u"ORDERS"})));

    // The connector's own connection asks its server; without a protocol nothing is an analytic
    // view (a warning, no failure).
    const RefCntPtr<HanaConnectionConfig> plain = ConfigOver(new HanaConnection(kAttributes), false);
    EXPECT_FALSE(plain->ShouldDisableTableForFederation(Name({u"SALES", u"ORDERS"})));
    EXPECT_FALSE(plain->ShouldDisableTableForFederation(view));
}

TEST(HanaConfig, WithoutAHanaConnectionTheFederationQuestionIsTheLogicExceptionNamingIt)
{
    for (const bool withConnection : {false, true}) {
        SCOPED_TRACE(withConnection ? "an SQL connection of another class" : "no connection");
        RefCntPtr<DataConnection> other = CorTest::MakeScriptedSQLConnection(new CorTest::ProtocolScript, kAttributes);
        RefCntPtr<HanaConnectionConfig> config = ConfigOver(other, false);
        if (!withConnection)
            config->SetDataConnection(nullptr);
        EXPECT_EQ(CorTest::LogicExpressionOf([&] {
            config->ShouldDisableTableForFederation(Name({u"SALES", u"ORDERS"}));
        }),
            TString(u"hanaConnection"));
        // The editing property never fails for it: it is empty.
        EXPECT_EQ(EditingCommand(*config, u"Orders"), TString());
    }
}

TEST(HanaConfig, TheEditingCommandIsOfferedOnlyForATableWithVariables)
{
    RefCntPtr<CorTest::ProtocolScript> script(new CorTest::ProtocolScript);
    const RefCntPtr<HanaConnectionConfig> config = ConfigOver(new TestHanaConnection(script, kAttributes, {}), true);

    script->SetVariables(Name({u"SALES", u"ORDERS"}), VariablesOf(2));
    EXPECT_EQ(EditingCommand(*config, u"Orders"), TString(DataConnectionAttrs::valueYesAttr));
    // The relation's alias finds the table without listing the tables.
    EXPECT_EQ(LookupString(script->LastAttributes(ScriptedCall::EnumerateVariables), u"table"),
        Name({u"SALES", u"ORDERS"}).GetFullValue());
    EXPECT_EQ(script->Calls(ScriptedCall::EnumerateTables), 0);

    // No variables, or no collection at all: the empty text, not a false one.
    script->SetVariables(Name({u"SALES", u"ORDERS"}), VariablesOf(0));
    EXPECT_EQ(EditingCommand(*config, u"Orders"), TString());
    script->SetVariables(Name({u"SALES", u"ORDERS"}), nullptr);
    EXPECT_EQ(EditingCommand(*config, u"Orders"), TString());

    // The other properties are the row's and the base's.
    EXPECT_EQ(config->ValueForProperty(TString(u"Orders"), TString(JoinDescription::AllowCrossDatabaseJoin)),
        TString(DataConnectionAttrs::valueYesAttr));
    EXPECT_EQ(config->ValueForProperty(TString(u"Orders"), TString(JoinDescription::SchemaHeaderLabel)), TString());
}

TEST(HanaConfig, ATableOutsideTheRelationIsFoundByTheAliasItWouldBeGivenFirst)
{
    RefCntPtr<CorTest::ProtocolScript> script(new CorTest::ProtocolScript);
    // Two tables whose aliases are both "CUSTOMERS": the first listed is meant.
    script->SetTables({Name({u"SALES", u"CUSTOMERS"}), Name({u"ARCHIVE", u"CUSTOMERS"}), Name({u"SALES", u"ITEMS"})});
    script->SetVariables(Name({u"SALES", u"CUSTOMERS"}), VariablesOf(1));
    const RefCntPtr<HanaConnectionConfig> config = ConfigOver(new TestHanaConnection(script, kAttributes, {}), true);

    EXPECT_EQ(EditingCommand(*config, u"CUSTOMERS"), TString(DataConnectionAttrs::valueYesAttr));
    EXPECT_EQ(LookupString(script->LastAttributes(ScriptedCall::EnumerateVariables), u"table"),
        Name({u"SALES", u"CUSTOMERS"}).GetFullValue());
    EXPECT_EQ(EditingCommand(*config, u"ITEMS"), TString());
    EXPECT_EQ(LookupString(script->LastAttributes(ScriptedCall::EnumerateVariables), u"table"),
        Name({u"SALES", u"ITEMS"}).GetFullValue());

    // An alias nothing has is still asked about, as the empty name.
    const int asked = script->Calls(ScriptedCall::EnumerateVariables);
    EXPECT_EQ(EditingCommand(*config, u"Nothing"), TString());
    EXPECT_EQ(script->Calls(ScriptedCall::EnumerateVariables), asked + 1);
    EXPECT_EQ(LookupString(script->LastAttributes(ScriptedCall::EnumerateVariables), u"table"), TString());
    // The tables were listed once and kept.
    EXPECT_EQ(script->Calls(ScriptedCall::EnumerateTables), 1);
}

} // namespace hana_config_test
