// The values a user may pick for an SAP HANA variable, as the scripted server answers them: the
// static lists of the modelling catalogue, the distinct values of an attribute with their input
// parameters (the connection's, the handed-over ones, the mapped ones), and what is written back.
#include "connectors/hana/HanaConnection.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "tests/connectors/hana/HanaScriptedApi.h"

#include <gtest/gtest.h>

namespace HanaSelectionValueTests {

using namespace HanaTest;
namespace RecordAttrs = MetadataRecordAttributes;

// Checks which values HanaConnection offers for a variable, which statements it sends to get them
// and what it stores afterwards. A test builds variables, hands a collection of them to the
// connection, scripts the server's answers, calls Enumerate and then compares the statement text,
// the variable's items and the collection the connection now holds. A write-back shows as a
// different collection object, so tests compare addresses to tell whether one took place. The list
// of executed statements grows through a test and is cleared before counts that must cover one
// call only.
constexpr const char16_t *kStaticListMarker = u"_SYS_BI.BIMC_VARIABLE_VALUE";
// Like its neighbours, a fragment by which the scripted server picks the answer to a statement and
// by which tests find that statement again. It has to occur in one kind of statement only.
constexpr const char16_t *kAttributeMarker = u"SELECT TOP 5000 DISTINCT";
constexpr const char16_t *kMappingMarker = u"_SYS_BI.BIMC_VARIABLE_MAPPING";

// Wraps text as a value with the binary collation, the same one that ViewVariable gives its
// variables.
DataValue SelectionText(const char16_t *text)
{
    return DataValue(GetBinaryCollation(), TString(text));
}

// A variable of view "pkg/V" bound to relation "sales", as the definitions reader makes it.
DBVariableRef ViewVariable(const char16_t *name, DataType type, const char16_t *valueType)
{
    DBVariableRef variable = CreateDatabaseVariable();
    variable->SetVariableName(FieldName::ParseUnquoted(TString(name)));
    // The identifier is made from schema, package, view, name and relation. Of these only the name
    // varies in these tests, so the name decides which record FindVariable returns after a
    // write-back.
    variable->SetVariableGUID(DBVariablesDataModelBuilder::GenerateVariableGUID(
        TString(u"_SYS_BIC"), TString(u"pkg"), TString(u"V"), TString(name), TString(u"sales")));
    variable->SetDataType(type);
    variable->SetCollation(GetBinaryCollation());
    // The value attribute is the variable's own name, so the column that is read bears that name:
    // variable YEAR selects "YEAR". The package and the view name form the key pkg/V used in the
    // catalogue queries.
    const std::pair<const char16_t *, const char16_t *> attributes[] = {
        {RecordAttrs::attrDBVariablesValueType, valueType}, {RecordAttrs::attrDBVariablesCatalogName, u"pkg"},
        {RecordAttrs::attrDBVariablesCubeName, u"V"}, {XMLTokens::attrDBVarValueAttribute, name},
        {XMLTokens::attrDBVarRelationName, u"sales"}};
    for (const auto &[key, value] : attributes)
        variable->SetAttribute(TString(key), SelectionText(value));
    return variable;
}

// The analysed view's own input parameter, answered "North".
DBVariableRef RegionParameter()
{
    // The value type "none" makes it a variable with nothing to enumerate; it serves only to
    // supply a parameter to the statements of others.
    DBVariableRef region = ViewVariable(u"REGION", DT_STRING, u"none");
    // Placeholder and current value together give the clause 'PLACEHOLDER' = ('$$region$$',
    // 'North') that the expected statements contain.
    region->SetAttribute(TString(XMLTokens::attrDBVarPlaceholderName), SelectionText(u"$$region$$"));
    region->SetCurrentValues({new DBVariableValueDataModel(SelectionText(u"North"), TString(u"North"))});
    return region;
}

// Takes the list by value and moves the references out of that copy, so a test can go on using the
// variable it passed in.
DBVariablesRef Held(std::vector<DBVariableRef> variables)
{
    DBVariablesRef held = new Database_VariablesCollection_DataModel();
    for (DBVariableRef &variable : variables)
        held->AddVariable(std::move(variable));
    return held;
}

// Flattens the selection values into pairs of text and alias, in their order. A special value,
// which stands where a conversion failed, becomes a fixed marker, so it cannot be confused with a
// real or an empty text.
std::vector<std::pair<TString, TString>> Items(const Database_Variable_DataModel &variable)
{
    std::vector<std::pair<TString, TString>> items;
    for (const auto &item : variable.GetSelectionValues())
        items.emplace_back(
            item->GetValue().IsSpecial() ? TString(u"<special>") : item->GetValue().GetString(), item->GetAlias());
    return items;
}

// Gives each test its own connected HanaConnection over the scripted server, so variables set by
// one test do not reach another.
class HanaVariableSelectionValues : public HanaConnectedTest
{
protected:
    void SetUp() override
    {
        HanaConnectedTest::SetUp();
        m_connection = Connected();
    }
    // The cache is cleared before each call so that a repeated statement would really reach the
    // server. When none is sent, the reason is then the list already held by the variable, not a
    // cached result.
    void Enumerate(DBVariableRef &variable)
    {
        ClearCache();
        m_connection->EnumerateVariableSelectionValues(variable);
    }

    RefCntPtr<HanaConnection> m_connection;
};

// The list comes as text and is converted to the variable's integer type. Values that fail the
// conversion stay in the list as special values instead of being dropped, so the user still sees
// their descriptions.
TEST_F(HanaVariableSelectionValues, AStaticListIsReadOnceWithItsFailedConversionsCounted)
{
    DBVariableRef year = ViewVariable(u"YEAR", DT_INTEGER, RecordAttrs::valueDBVariablesValueTypeStaticList);
    m_connection->SetVariables(Held({RegionParameter(), year}));
    // Six rows give five items. " 2024 " is trimmed, the blank name is skipped, and 2023 takes its
    // value as alias because its description is blank. x1, x2 and x3 are not integers: they keep
    // their descriptions X and Z, and x2, whose description is null, is shown by its own text.
    m_api.answers = {{kStaticListMarker,
        HanaScriptedApi::Texts(2,
            {{T(u" 2024 "), T(u" This year ")}, {T(u"  "), T(u"blank: skipped")}, {T(u"2023"), T(u"  ")},
                {T(u"x1"), T(u"X")}, {T(u"x2"), kNull}, {T(u"x3"), T(u"Z")}})}};
    Enumerate(year);
    // The three parts of the key are the variable's package, view and name, joined by slashes.
    EXPECT_EQ(m_api.LastWith(kStaticListMarker),
        TString(u"SELECT \"NAME\", \"DESCRIPTION\"\nFROM _SYS_BI.BIMC_VARIABLE_VALUE\nWHERE (CATALOG_NAME || '/' || "
                u"CUBE_NAME || '/' || VARIABLE_NAME) = 'pkg/V/YEAR'\nORDER BY \"ORDER\" ASC"));
    const std::vector<std::pair<TString, TString>> expected = {
        {u"2024", u"This year"}, {u"2023", u"2023"}, {u"<special>", u"X"}, {u"<special>", u"x2"}, {u"<special>", u"Z"}};
    EXPECT_EQ(Items(*year), expected);
    // The three failures share one line with a count and the first of them as example, so a long
    // list cannot flood the log.
    EXPECT_EQ(m_log.LinesWith("HanaConnection::EnumerateStaticListValues: Warning: Type conversion error encountered "
                              "for 3 selection values. Example: can't convert 'x1' to integer"),
        1)
        << m_log.Text();
    // Written back: the connection's record of the variable has the items.
    const DBVariablesRef held = m_connection->GetVariables();
    EXPECT_EQ(DBVariablesDataModelBuilder::FindVariable(year->GetVariableGUID(), *held)->GetSelectionItemCount(), 5u);

    // A list that is there is not read again, and nothing is written.
    m_api.executed.clear();
    // The variable still has its five items from the first call, and that is enough to skip the
    // query.
    Enumerate(year);
    EXPECT_EQ(m_api.Executed(kStaticListMarker), 0);
    // The address is compared, not the content: a write-back would have put another collection in
    // place.
    EXPECT_EQ(m_connection->GetVariables().get(), held.get());
}

// Runs three reads of one variable: the first fills the list, the second finds it still valid, and
// the third has other input parameters and so must replace it. What decides is whether the
// handed-over values equal those the list was read for.
TEST_F(HanaVariableSelectionValues, AttributeValuesAreReadForTheValuesHandedOver)
{
    DBVariableRef year = ViewVariable(u"YEAR", DT_INTEGER, RecordAttrs::valueDBVariablesValueTypeAttributeValue);
    // A label column adds a second column to the statement, and its text becomes the alias.
    year->SetAttribute(TString(RecordAttrs::attrDBVariableLabelColumn), SelectionText(u"YEAR_TEXT"));
    m_connection->SetVariables(Held({RegionParameter(), year}));
    // Here the value column is a real integer column, so no conversion from text is needed. The
    // null label gives 2022 itself as alias, and the row with a null value is left out, as there
    // is nothing to pick.
    Result typed;
    typed.columns = {IntColumn(TString(u"YEAR")), TextColumn(TString(u"YEAR_TEXT"))};
    typed.rows = {{SQLBIGINT(2022), kNull}, {kNull, T(u"no value: skipped")}, {SQLBIGINT(2021), T(u"Last but one")}};
    m_api.answers = {{kAttributeMarker, typed}};
    Enumerate(year);
    EXPECT_EQ(m_api.LastWith(kAttributeMarker),
        TString(u"SELECT TOP 5000 DISTINCT \"YEAR\", \"YEAR_TEXT\"\nFROM \"_SYS_BIC\".\"pkg/V\" ( 'PLACEHOLDER' = "
                u"('$$region$$', 'North') )\nORDER BY 1"));
    EXPECT_EQ(Items(*year), (std::vector<std::pair<TString, TString>>{{u"2022", u"2022"}, {u"2021", u"Last but one"}}));
    // The item keeps the variable's type and is not turned into text on its way.
    EXPECT_EQ(year->GetSelectionValues()[0]->GetValue().GetDataType(), DT_INTEGER);

    // The same handed-over values: nothing is read again.
    m_api.executed.clear();
    Enumerate(year);
    EXPECT_EQ(m_api.Executed(kAttributeMarker), 0);

    // Other values handed over: read again, with them as the input parameters, as text values
    // converted to the variable's type; the key follows.
    DBVariableRef south = DBVariablesDataModelBuilder::CopyVariableDataModel(*RegionParameter());
    // Value and alias differ on purpose: the statement must contain the value, with its quote
    // doubled to So''uth, and not the alias South.
    south->SetCurrentValues({new DBVariableValueDataModel(SelectionText(u"So'uth"), TString(u"South"))});
    const TString modified = DBVariablesDataModelBuilder::ToXMLString(*Held({south}), false);
    // The connection's own collection still says North, so the statement expected below also shows
    // that handed-over values take precedence over it.
    year->SetAttribute(TString(RecordAttrs::attrDBVariablesModifiedValues), DataValue(GetBinaryCollation(), modified));
    year->SetAttribute(TString(RecordAttrs::attrDBVariableLabelColumn), SelectionText(u""));
    // Without a label column there is one column only, and each alias is the text as read. "soon"
    // is no integer, so it becomes a special value that keeps that text.
    m_api.answers = {{kAttributeMarker, HanaScriptedApi::Texts(1, {{T(u"2020")}, {T(u"soon")}})}};
    m_api.executed.clear();
    Enumerate(year);
    EXPECT_EQ(m_api.LastWith(kAttributeMarker),
        TString(u"SELECT TOP 5000 DISTINCT \"YEAR\"\nFROM \"_SYS_BIC\".\"pkg/V\" ( 'PLACEHOLDER' = ('$$region$$', "
                u"'So''uth') )\nORDER BY 1"));
    EXPECT_EQ(Items(*year), (std::vector<std::pair<TString, TString>>{{u"2020", u"2020"}, {u"<special>", u"soon"}}));
    // The key is the XML of the handed-over values itself. Comparing it with the next call's
    // values tells whether the list may be kept.
    EXPECT_EQ(year->GetAttribute(TString(RecordAttrs::attrDBVariableSelectionValuesKey)).GetString(), modified);
    EXPECT_EQ(m_log.LinesWith("HanaConnection::EnumerateAttributeValues: modified variable values from layered "
                              "connection: "),
        1);
    // Two items and not four: the new list replaced the earlier one in the connection's record as
    // well.
    const DBVariablesRef held = m_connection->GetVariables();
    EXPECT_EQ(DBVariablesDataModelBuilder::FindVariable(year->GetVariableGUID(), *held)->GetSelectionItemCount(), 2u);
}

// The values come from another view, which has input parameters of its own. The mapping query
// tells how to fill them, so it has to run before the query for the values.
TEST_F(HanaVariableSelectionValues, AValueEntityTakesItsMappedInputParameters)
{
    DBVariableRef org = ViewVariable(u"ORG", DT_STRING, RecordAttrs::valueDBVariablesValueTypeAttributeValue);
    org->SetAttribute(TString(RecordAttrs::attrDBVariablesValueEntity), SelectionText(u"\"_SYS_BIC\".\"pkg/ORGS\""));
    m_connection->SetVariables(Held({RegionParameter(), org}));
    // Each row holds source variable, target variable, placeholder and constant. The first has no
    // source, so its constant K'1 is used. The second takes the current value of REGION, which is
    // North. The third names a source that the connection does not hold, so it is logged and left
    // out.
    m_api.answers = {
        {kMappingMarker,
            HanaScriptedApi::Texts(4,
                {{T(u""), T(u"KIND"), T(u"$$kind$$"), T(u"K'1")}, {T(u"REGION"), T(u"AREA"), T(u"$$area$$"), kNull},
                    {T(u"NOPE"), T(u"X"), T(u"$$x$$"), kNull}})},
        {kAttributeMarker, HanaScriptedApi::Texts(2, {{T(u"O1"), T(u"First")}})}};
    Enumerate(org);
    // The value entity stands in the condition as a string literal with its double quotes kept,
    // while the view being analysed is given as pkg/V.
    EXPECT_EQ(m_api.LastWith(kMappingMarker),
        TString(u"SELECT SOURCE_VARIABLE_NAME, TARGET_VARIABLE_NAME, TARGET_PLACEHOLDER_NAME, CONSTANT_VALUE\n"
                u"FROM _SYS_BI.BIMC_VARIABLE_MAPPING\nWHERE TARGET_VIEW = '\"_SYS_BIC\".\"pkg/ORGS\"'\n"
                u"AND (CATALOG_NAME || '/' || CUBE_NAME ) = 'pkg/V'\nAND MAPPING_TYPE= 'VALUE_ENTITY'"));
    EXPECT_EQ(m_api.LastWith(kAttributeMarker),
        TString(u"SELECT TOP 5000 DISTINCT \"ORG\"\nFROM \"_SYS_BIC\".\"pkg/ORGS\" ( 'PLACEHOLDER' = ('$$kind$$', "
                u"'K''1'), 'PLACEHOLDER' = ('$$area$$', 'North') )\nORDER BY 1"));
    EXPECT_EQ(Items(*org), (std::vector<std::pair<TString, TString>>{{u"O1", u"First"}}));
    EXPECT_EQ(m_log.LinesWith("HanaConnection::EnumerateVariableMappedVariables: Error finding the mapping input "
                              "parameter for : pkg/V/NOPE "),
        1);

    // Calls the mapping step directly to see the variables it makes, before they are turned into a
    // clause.
    const DBVariablesRef mapped = m_connection->EnumerateVariableMappedVariables(
        TString(u"\"_SYS_BIC\".\"pkg/ORGS\""), TString(u"sales"), TString(u"pkg"), TString(u"V"), TString());
    ASSERT_EQ(mapped->GetVariableCount(), 2u);
    // The mapping by constant is named after its placeholder, whereas the one with a source
    // variable takes the target variable's name, AREA.
    EXPECT_EQ(mapped->GetVariable(0)->GetVariableName().GetRootValue(), TString(u"$$kind$$"));
    // The constant is kept as it was read. Its quote is doubled only when the clause is written,
    // which is why the statement above has K''1.
    EXPECT_EQ(mapped->GetVariable(0)->GetDefaultValue().alias, TString(u"K'1"));
    EXPECT_EQ(mapped->GetVariable(1)->GetVariableName().GetRootValue(), TString(u"AREA"));

    // A failing mapping query leaves the value query without parameters.
    m_api.failures = {{kMappingMarker, {u"42000", 258, u"[CorTest] insufficient privilege"}}};
    m_api.executed.clear();
    // Empties the list from the first call; with its items still there and the same handed-over
    // values, nothing would be read again.
    org->SetSelectionValues({});
    Enumerate(org);
    // The parameter REGION is not put in instead, as it belongs to the analysed view and not to
    // the value entity. The space before the line break remains where the clause would have stood.
    EXPECT_EQ(m_api.LastWith(kAttributeMarker),
        TString(u"SELECT TOP 5000 DISTINCT \"ORG\"\nFROM \"_SYS_BIC\".\"pkg/ORGS\" \nORDER BY 1"));
    EXPECT_EQ(m_log.LinesWith("HanaConnection::EnumerateVariableMappedVariables: Error reading variable mapping "
                              "info: "),
        1);
}

// When the input cannot be used, the call logs one line and returns without an exception, having
// sent no query, added no item and left the connection's collection alone.
TEST_F(HanaVariableSelectionValues, WhatCannotBeReadLeavesTheVariablesAsTheyWere)
{
    // One kind of unusable input with the beginning of the line it must log; an empty text means
    // that this input is not given.
    struct Case
    {
        const char *name;
        const char16_t *valueEntity;
        const char16_t *modifiedValues;
        bool heldVariables;
        const char *logged;
    };
    // A value entity goes into the statement as an object reference, so one with a semicolon is
    // turned down. The next two fail while the XML is read, the second for its document type
    // declaration. The last has no collection from which the view's own parameters could be taken.
    const Case cases[] = {
        {"a value entity with statement syntax", u"x; DELETE FROM t", u"", true,
            "HanaConnection::EnumerateVariableSelectionValues: Warning: the value entity of the variable 'ORG' is not "
            "an object reference; its values are not read: x; DELETE FROM t"},
        {"malformed handed-over values", u"", u"<variables><variable", true,
            "HanaConnection::EnumerateVariableSelectionValues: Error Reading variable values: "},
        {"handed-over values with a DTD", u"", u"<!DOCTYPE variables [<!ENTITY e \"x\">]><variables>&e;</variables>",
            true, "HanaConnection::EnumerateVariableSelectionValues: Error Reading variable values: "},
        {"no variables for the analysed view's parameters", u"", u"", false,
            "HanaConnection::EnumerateVariableSelectionValues: Error Reading variable values: "},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        DBVariableRef org = ViewVariable(u"ORG", DT_STRING, RecordAttrs::valueDBVariablesValueTypeAttributeValue);
        org->SetAttribute(TString(RecordAttrs::attrDBVariablesValueEntity), SelectionText(entry.valueEntity));
        org->SetAttribute(TString(RecordAttrs::attrDBVariablesModifiedValues), SelectionText(entry.modifiedValues));
        const DBVariablesRef held = entry.heldVariables ? Held({RegionParameter()}) : nullptr;
        m_connection->SetVariables(held);
        // A row is ready for the query, so a statement sent in spite of the bad input would show
        // up as an item too.
        m_api.answers = {{kAttributeMarker, HanaScriptedApi::Texts(1, {{T(u"O1")}})}};
        m_api.executed.clear();
        // The log runs on across the cases and three of them share the same text, so the line is
        // counted before and after: 0 to 1, then 1 to 2, then 2 to 3.
        const int before = m_log.LinesWith(entry.logged);
        Enumerate(org);
        EXPECT_EQ(m_api.Executed(kAttributeMarker), 0);
        EXPECT_EQ(m_api.Executed(kMappingMarker), 0);
        EXPECT_EQ(org->GetSelectionItemCount(), 0u);
        // Holds for the last case as well, where both sides are null.
        EXPECT_EQ(m_connection->GetVariables().get(), held.get());
        EXPECT_EQ(m_log.LinesWith(entry.logged), before + 1) << m_log.Text();
    }

    // A value type that reads nothing still writes the variable back.
    DBVariableRef plain = ViewVariable(u"PLAIN", DT_STRING, u"none");
    // The collection has no PLAIN in it, so finding that variable afterwards proves that the
    // write-back adds a variable that was not held before.
    const DBVariablesRef held = Held({RegionParameter()});
    m_connection->SetVariables(held);
    m_api.executed.clear();
    Enumerate(plain);
    EXPECT_TRUE(m_api.executed.empty());
    // The write-back puts a new collection in place instead of changing the old one, so the test's
    // reference still points to the earlier one.
    EXPECT_NE(m_connection->GetVariables().get(), held.get());
    EXPECT_TRUE(DBVariablesDataModelBuilder::FindVariable(plain->GetVariableGUID(), *m_connection->GetVariables()));
}

// Distinguishes nothing to write from not being able to write. A relation without variables gives
// an empty clause, while a null collection or another dialect throws, since an empty clause there
// would silently run the statement without its parameters.
TEST_F(HanaVariableSelectionValues, TheInputParameterClauseNeedsVariablesAndTheHanaDialect)
{
    const DBVariablesRef held = Held({RegionParameter()});
    EXPECT_EQ(m_connection->FormatInputParameterClause(TString(u"sales"), TString(u"T"), held),
        TString(u"( 'PLACEHOLDER' = ('$$region$$', 'North') )"));
    // REGION is bound to the relation sales, so for costs no variable applies.
    EXPECT_EQ(m_connection->FormatInputParameterClause(TString(u"costs"), TString(u"T"), held), TString());
    try {
        m_connection->FormatInputParameterClause(TString(u"sales"), TString(u"T"), nullptr);
        ADD_FAILURE() << "no variables were accepted";
    } catch (const CorvaneException &error) {
        EXPECT_NE(error.GetMessage().find(u"variables"), TString::npos);
    }
    // The connection is given the address of this object and lives in the fixture, longer than the
    // test's body. Being static, the dialect is still there when the connection is torn down. The
    // replacement stays in force, so this check comes last.
    static const SQLDialect other = m_connection->QuotingDialect();
    m_connection->SetDialect(&other, SQLConnection::ReplaceDialect);
    try {
        m_connection->FormatInputParameterClause(TString(u"sales"), TString(u"T"), held);
        ADD_FAILURE() << "another dialect was accepted";
    } catch (const CorvaneException &error) {
        EXPECT_NE(error.GetMessage().find(u"dialect"), TString::npos);
    }
}

} // namespace HanaSelectionValueTests
