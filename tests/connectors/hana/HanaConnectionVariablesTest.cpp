// The SAP HANA connection's variable definitions, read from the modelling catalogue's variable view
// as the scripted server answers it: the rows, the synonym retry, the defaults and their labels
// under the two feature flags, the merge into the connection's variables.
#include "connectors/hana/HanaConnection.h"
#include "platform/corcore/FeatureIds.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "tests/connectors/hana/HanaScriptedApi.h"
#include "tests/support/ScopedFeature.h"

#include <gtest/gtest.h>

namespace HanaVariableDefinitionTests {

using namespace HanaTest;
namespace RecordAttrs = MetadataRecordAttributes;

// Checks how HanaConnection::EnumerateVariables turns catalogue rows into connection variables,
// using a scripted server in place of a database. A test describes rows as ViewRow values;
// VariableView makes a typed result of them, ViewAnswer ties that result to a piece of statement
// text, and Read runs the enumeration. The script in m_api.answers must be set before Read, since
// it decides what the connection sees. Afterwards m_api.executed shows which statements went out,
// and m_log shows which problems were reported instead of raised. The markers below are pieces of
// statement text that tell the different queries apart when they are counted.
constexpr const char16_t *kViewMarker = u"FROM _SYS_BI.BIMC_VARIABLE_VIEW";
// The expression query names BIMC_VARIABLE_VIEW without the _SYS_BI schema, so it does not match
// kViewMarker and the two statements are counted separately.
constexpr const char16_t *kExpressionMarker = u"MDX SELECT";
constexpr const char16_t *kPropertiesMarker = u"_SYS_BI.BIMC_PROPERTIES";
constexpr const char16_t *kLabelMarker = u"as LABELCOLUMN";
constexpr const char16_t *kSynonymMarker = u"FROM SYS.SYNONYMS";

// One row of the variable view, as the catalogue holds it for package "pkg", view "V".
struct ViewRow
{
    // The one field without a default. Tests fill the struct by position, so a new field belongs
    // at the end or every longer initializer shifts: {u"YEAR", u"INTEGER", u"single", u"2024"}
    // sets name, type, selection and default.
    const char16_t *name;
    const char16_t *sqlType = u"NVARCHAR(20)";
    const char16_t *selectionType = u"single";
    // A null pointer becomes a null cell, meaning no default at all. An empty string would be a
    // default that is present but blank.
    const char16_t *defaultValue = nullptr;
    // With an empty entity the label lookup reads the variable's own view: REGION in pkg/V is
    // looked up in "_SYS_BIC"."pkg/V".
    const char16_t *valueEntity = u"";
    const char16_t *valueAttribute = u"REGION";
    const char16_t *placeholder = u"$$region$$";
    // Has to agree with the table that is asked for: the package is fixed as pkg in RowCells, so a
    // row for pkg/W needs the cube W.
    const char16_t *cube = u"V";
};

// Keeps null and empty text apart, because the reader treats them differently: a null placeholder
// leaves its attribute off the variable, while a null default leaves it without a current value.
Cell TextOrNull(const char16_t *text)
{
    return text ? T(text) : kNull;
}

// The cells are matched to columns by position alone, so their order must follow the names array
// in VariableView. The fixed numbers are COLUMN_TYPE 0, MULTILINE 1, MANDATORY 1 and ORDER 3,
// which is why the variables come out mandatory, with multiple values and with order "3".
std::vector<Cell> RowCells(const ViewRow &row)
{
    return {T(u"pkg"), T(row.cube), T(row.name), SQLBIGINT(0), T(u"VARCHAR"), T(row.sqlType), T(u"attribute-value"),
        T(row.valueAttribute), T(row.selectionType), SQLBIGINT(1), SQLBIGINT(1), SQLBIGINT(3), T(u"The region"),
        TextOrNull(row.defaultValue), T(row.valueEntity), kNull, TextOrNull(row.placeholder)};
}

// The view's answer: its seventeen columns (or fewer), the number columns typed as the server
// types them.
Result VariableView(const std::vector<ViewRow> &rows, std::size_t columnCount = 17)
{
    static const char16_t *const names[] = {u"CATALOG_NAME", u"CUBE_NAME", u"VARIABLE_NAME", u"COLUMN_TYPE",
        u"COLUMN_TYPE_D", u"COLUMN_SQL_TYPE", u"VALUE_TYPE", u"VALUE_ATTRIBUTE", u"SELECTION_TYPE", u"MULTILINE",
        u"MANDATORY", u"ORDER", u"DESCRIPTION", u"DEFAULT_VALUE", u"VALUE_ENTITY", u"MODEL_ELEMENT_NAME",
        u"PLACEHOLDER_NAME"};
    Result result;
    for (std::size_t column = 0; column < columnCount; ++column) {
        // Positions 3, 9, 10 and 11 are COLUMN_TYPE, MULTILINE, MANDATORY and ORDER, the same
        // places where RowCells puts SQLBIGINT cells. Column type and cell type have to change
        // together.
        const bool number = column == 3 || column == 9 || column == 10 || column == 11;
        result.columns.push_back(number ? IntColumn(TString(names[column])) : TextColumn(TString(names[column])));
    }
    for (const ViewRow &row : rows) {
        std::vector<Cell> cells = RowCells(row);
        // Cuts the row to the width of the header, so a result of 16 columns loses
        // PLACEHOLDER_NAME from both and stays consistent in itself.
        cells.resize(columnCount);
        result.rows.push_back(std::move(cells));
    }
    return result;
}

class HanaVariableDefinitions : public HanaConnectedTest
{
protected:
    // The key covers the end of the condition and the start of the ordering, which the expression
    // query lacks: there the name is followed by AND IS_EXPRESSION. The table is pasted in as it
    // stands, so a name with a quote must be given already doubled, as p''kg/V for p'kg/V.
    std::pair<TString, Result> ViewAnswer(const char16_t *table, const std::vector<ViewRow> &rows)
    {
        return {TString(u"= '") + table + u"'\nORDER BY", VariableView(rows)};
    }
    // Asks for a view in the _SYS_BIC schema. Leaving out the relation name matters to the
    // outcome: the variables are then returned without being merged into the connection.
    RefCntPtr<const Database_VariablesCollection_DataModel> Read(
        HanaConnection &connection, const char16_t *table, const char16_t *relationName = u"")
    {
        // A statement sent before could otherwise be answered from the session's cache, and
        // neither a changed script nor the statement counts would show the new read.
        ClearCache();
        return connection.EnumerateVariables(
            QualifiedName({TString(u"_SYS_BIC"), TString(table)}), TString(relationName));
    }
    static TString Text(const Database_Variable_DataModel &variable, const char16_t *key)
    {
        const DataValue value = variable.GetAttribute(TString(key));
        return value.IsSpecial() ? TString(u"<none>") : value.GetString();
    }
};

TEST_F(HanaVariableDefinitions, EachRowBecomesAVariableOfItsViewAndRelation)
{
    const RefCntPtr<HanaConnection> connection = Connected();
    // One row for each selection type: single, range, interval and other. The default 31.02.x is
    // deliberately no date, and the last row has a type the reader does not know and a null
    // placeholder.
    m_api.answers = {ViewAnswer(u"pkg/V",
        {{u"REGION"}, {u"AMOUNT", u"DECIMAL(10,2)", u"range", u"12.5"}, {u"DAY", u"DATE", u"interval", u"31.02.x"},
            {u"KIND", u"ST_POINT", u"other", nullptr, u"", u"KIND", nullptr}})};
    const auto variables = Read(*connection, u"pkg/V", u"sales");
    ASSERT_TRUE(variables);
    ASSERT_EQ(variables->GetVariableCount(), 4u);
    // The whole statement is compared because the script matches only a fragment of it; a changed
    // column list or condition would still get its answer and go unnoticed.
    EXPECT_EQ(m_api.LastWith(kViewMarker),
        TString(
            u"SELECT DISTINCT \"CATALOG_NAME\", \"CUBE_NAME\", \"VARIABLE_NAME\", \"COLUMN_TYPE\", \"COLUMN_TYPE_D\", "
            u"\"COLUMN_SQL_TYPE\", \"VALUE_TYPE\", \"VALUE_ATTRIBUTE\", \"SELECTION_TYPE\", \"MULTILINE\", "
            u"\"MANDATORY\", \"ORDER\", \"DESCRIPTION\", \"DEFAULT_VALUE\", \"VALUE_ENTITY\", "
            u"MAP(\"PLACEHOLDER_NAME\", NULL, \"MODEL_ELEMENT_NAME\", NULL) \"MODEL_ELEMENT_NAME\", "
            u"\"PLACEHOLDER_NAME\"\nFROM _SYS_BI.BIMC_VARIABLE_VIEW\nWHERE (CATALOG_NAME || '/' || CUBE_NAME) = "
            u"'pkg/V'\nORDER BY \"ORDER\""));

    const Database_Variable_DataModel &region = *variables->GetVariable(0);
    EXPECT_EQ(region.GetVariableName(), FieldName::ParseUnquoted(TString(u"REGION")));
    // The relation name goes into the GUID beside schema, package, cube and name, so the expected
    // value has to be built with "sales" too.
    EXPECT_EQ(region.GetVariableGUID(),
        DBVariablesDataModelBuilder::GenerateVariableGUID(
            TString(u"_SYS_BIC"), TString(u"pkg"), TString(u"V"), TString(u"REGION"), TString(u"sales")));
    EXPECT_EQ(region.GetDescription(), TString(u"The region"));
    EXPECT_EQ(region.GetSchema(), TString(u"_SYS_BIC"));
    EXPECT_EQ(region.GetDataType(), DT_STRING);
    EXPECT_TRUE(region.GetIsMandatory());
    EXPECT_TRUE(region.GetMultipleValues());
    // The selection type single gives equality as the sole operator, even though the row's
    // MULTILINE flag allows several values.
    EXPECT_EQ(region.GetOps(), std::vector<TString>{TString(u"=")});
    EXPECT_TRUE(region.GetSingleValuesSupported());
    EXPECT_FALSE(region.GetRangeValuesSupported());
    EXPECT_TRUE(region.GetCurrentValues().empty()) << "no default, no current value";
    EXPECT_TRUE(region.GetDefaultValue().value.IsNull());
    // Numbers and nulls are kept as text here: ORDER 3 becomes "3", and the null model element
    // becomes an empty string rather than a missing attribute.
    const std::pair<const char16_t *, const char16_t *> attributes[] = {
        {RecordAttrs::attrDBVariablesValueType, u"attribute-value"},
        {RecordAttrs::attrDBVariablesSelectionType, u"single"}, {XMLTokens::attrDBVarPlaceholderName, u"$$region$$"},
        {RecordAttrs::attrDBVariablesCatalogName, u"pkg"}, {RecordAttrs::attrDBVariablesCubeName, u"V"},
        {XMLTokens::attrDBVarValueAttribute, u"REGION"}, {XMLTokens::attrDBVarModelElementName, u""},
        {RecordAttrs::attrDBVariablesValueEntity, u""}, {RecordAttrs::attrDBVariablesColumnTypeD, u"VARCHAR"},
        {RecordAttrs::attrDBVariablesColumnSQLType, u"NVARCHAR(20)"}, {RecordAttrs::attrDBVariablesOrder, u"3"},
        {XMLTokens::attrDBVarRelationName, u"sales"}, {RecordAttrs::attrDBVariableLabelColumn, u""}};
    for (const auto &[key, value] : attributes)
        EXPECT_EQ(Text(region, key), TString(value)) << TString(key).toStdString();

    const Database_Variable_DataModel &amount = *variables->GetVariable(1);
    // DECIMAL(10,2) is taken apart into a real type with precision 10 and scale 2; both numbers
    // come from the type text, as the row has no other column for them.
    EXPECT_EQ(amount.GetDataType(), DT_REAL);
    EXPECT_EQ(amount.GetPrecision(), 10);
    EXPECT_EQ(amount.GetScale(), 2);
    // A range accepts the five comparisons followed by the looked-up operator, and the order of
    // the list is part of the check. The interval variable below gets that last operator alone.
    EXPECT_EQ(amount.GetOps(),
        (std::vector<TString>{
            TString(u"="), TString(u">"), TString(u">="), TString(u"<"), TString(u"<="), LookupTStr(2085596779)}));
    EXPECT_TRUE(amount.GetRangeValuesSupported());
    ASSERT_EQ(amount.GetCurrentValues().size(), 1u) << "the default is the current value";
    // The default text is converted to the variable's type for the value, while the alias keeps
    // the text as the catalogue wrote it.
    EXPECT_DOUBLE_EQ(amount.GetCurrentValues()[0]->GetValue().GetReal(), 12.5);
    EXPECT_EQ(amount.GetDefaultValue().alias, TString(u"12.5"));

    const Database_Variable_DataModel &day = *variables->GetVariable(2);
    EXPECT_EQ(day.GetOps(), std::vector<TString>{LookupTStr(2085596779)});
    EXPECT_FALSE(day.GetSingleValuesSupported());
    // A default that cannot be converted does not cost the variable: it stays in the collection
    // with an error value that still carries the date type.
    EXPECT_TRUE(day.GetDefaultValue().value.IsSpecial(DataValueTypes::SPECIAL_ERROR));
    EXPECT_EQ(day.GetDefaultValue().value.GetDataType(), DT_DATE);

    const Database_Variable_DataModel &kind = *variables->GetVariable(3);
    // An unknown SQL type or selection type is no reason to drop the row either. It yields
    // DT_UNKNOWN and an empty operator list, so the collection still counts four.
    EXPECT_EQ(kind.GetDataType(), DT_UNKNOWN);
    EXPECT_TRUE(kind.GetOps().empty());
    EXPECT_FALSE(kind.GetSingleValuesSupported());
    EXPECT_FALSE(kind.HasAttribute(TString(XMLTokens::attrDBVarPlaceholderName)));

    // What the connection stores reads back whole.
    const TString stored = connection->GetConnectionAttribute(DataConnectionAttrs::attrDatabaseVariables);
    EXPECT_EQ(
        DBVariablesDataModelBuilder::ToXMLString(*DBVariablesDataModelBuilder::FromXMLString(stored), false), stored);
}

TEST_F(HanaVariableDefinitions, TheEdgesOfReadingAView)
{
    struct Case
    {
        const char *name;
        const char16_t *table;
        std::vector<std::pair<TString, Result>> answers;
        // Passed to capability 21. When it is off, an empty view answer ends the search and no
        // synonym statement is sent.
        bool synonyms;
        int variables; // -1: null
        int viewStatements;
        int synonymStatements;
    };
    const Result noSynonym = HanaScriptedApi::Texts(2, {});
    // Each case gives the expected result and the statements it may cost. For SYN the first view
    // query finds nothing, the synonym query answers pkg/V and the second view query finds REGION:
    // two view statements and one synonym statement. The short row gives an empty collection
    // rather than null, and so no synonym retry. The broken type DECIMAL(10 also discards REGION,
    // which was read before it.
    const std::vector<Case> cases = {
        {"no rows without synonyms", u"pkg/V", {}, false, -1, 1, 0},
        {"no rows, no synonym", u"pkg/V", {}, true, -1, 1, 1},
        {"a synonym of a view with variables", u"SYN",
            {{kSynonymMarker, HanaScriptedApi::Texts(2, {{T(u"_SYS_BIC"), T(u"pkg/V")}})},
                ViewAnswer(u"pkg/V", {{u"REGION"}})},
            true, 1, 2, 1},
        {"a synonym whose target has none: one retry", u"SYN",
            {{kSynonymMarker, HanaScriptedApi::Texts(2, {{T(u"_SYS_BIC"), T(u"pkg/EMPTY")}})}}, true, -1, 2, 1},
        {"a row of sixteen values ends the reading", u"pkg/V",
            {{TString(u"= 'pkg/V'\nORDER BY"), VariableView({{u"REGION"}}, 16)}}, true, 0, 1, 0},
        {"a type text without its parenthesis drops the variables", u"pkg/V",
            {ViewAnswer(u"pkg/V", {{u"REGION"}, {u"AMOUNT", u"DECIMAL(10"}})}, false, -1, 1, 0},
        {"a quote in the name stays in its literal", u"p'kg/V", {ViewAnswer(u"p''kg/V", {{u"REGION"}})}, true, 1, 1, 0},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.name);
        const RefCntPtr<HanaConnection> connection = Connected();
        connection->SetCapability(21, entry.synonyms);
        m_api.answers = entry.answers;
        // Cleared after connecting, so that the counts below cover the enumeration alone.
        m_api.executed.clear();
        const auto variables = Read(*connection, entry.table);
        if (entry.variables < 0) {
            EXPECT_FALSE(variables);
        } else {
            // Must stop the test here, since the next line reads through the pointer.
            ASSERT_TRUE(variables);
            EXPECT_EQ(variables->GetVariableCount(), static_cast<size_t>(entry.variables));
        }
        EXPECT_EQ(m_api.Executed(kViewMarker), entry.viewStatements);
        EXPECT_EQ(m_api.Executed(kSynonymMarker), entry.synonymStatements);
    }
    // The log gathers lines over all the cases, and only the broken type text is reported as an
    // error. Missing rows, missing synonyms and the short row pass without this line.
    EXPECT_EQ(m_log.LinesWith("HanaConnection::EnumerateVariables: Error Reading variables: "), 1) << m_log.Text();

    // An empty table or schema asks nothing; neither does a connection without a protocol.
    const RefCntPtr<HanaConnection> connection = Connected();
    m_api.executed.clear();
    EXPECT_FALSE(connection->EnumerateVariables(QualifiedName({TString(u"_SYS_BIC"), TString()}), TString()));
    EXPECT_FALSE(connection->EnumerateVariables(QualifiedName({TString(), TString(u"pkg/V")}), TString()));
    HanaConnection unconnected(HanaAttributes());
    EXPECT_FALSE(unconnected.EnumerateVariables(QualifiedName({TString(u"_SYS_BIC"), TString(u"pkg/V")}), TString()));
    EXPECT_TRUE(m_api.executed.empty());
}

TEST_F(HanaVariableDefinitions, ARelationNameMergesTheNewOnesIntoTheConnection)
{
    const RefCntPtr<HanaConnection> connection = Connected();
    // Both views are scripted at once, because the answers are told apart by the table name in
    // their keys and the reads below can then run in any order.
    m_api.answers = {ViewAnswer(u"pkg/V", {{u"REGION"}}),
        ViewAnswer(u"pkg/W", {{u"YEAR", u"INTEGER", u"single", u"2024", u"", u"YEAR", u"$$y$$", u"W"}})};
    EXPECT_TRUE(Read(*connection, u"pkg/V"));
    EXPECT_FALSE(connection->GetVariables()) << "an empty relation name leaves the connection's variables";

    ASSERT_TRUE(Read(*connection, u"pkg/V", u"sales"));
    // The result holds just YEAR while the connection holds REGION and YEAR: the merge appends to
    // what the connection has and leaves the returned collection alone.
    const auto second = Read(*connection, u"pkg/W", u"costs");
    ASSERT_TRUE(second);
    ASSERT_EQ(second->GetVariableCount(), 1u) << "the caller gets only the view's own";
    const DBVariablesRef &held = connection->GetVariables();
    ASSERT_TRUE(held);
    ASSERT_EQ(held->GetVariableCount(), 2u);
    EXPECT_EQ(held->GetVariable(0)->GetVariableName().GetRootValue(), TString(u"REGION"));
    EXPECT_EQ(held->GetVariable(1)->GetVariableName().GetRootValue(), TString(u"YEAR"));

    // A re-read keeps the answer given since.
    DBVariableRef answered = DBVariablesDataModelBuilder::CopyVariableDataModel(*held->GetVariable(1));
    // 2020 differs from the catalogue's default of 2024, so the last check can tell a kept answer
    // from one overwritten by the re-read.
    answered->SetCurrentValues({new DBVariableValueDataModel(DataValue(2020), TString(u"2020"))});
    connection->SetVariables(DBVariablesDataModelBuilder::UpdateVariable(*held, *answered));
    Read(*connection, u"pkg/W", u"costs");
    // Still two: the variable read again is matched with the one held and not appended a second
    // time.
    ASSERT_EQ(connection->GetVariables()->GetVariableCount(), 2u);
    EXPECT_EQ(connection->GetVariables()->GetVariable(1)->GetCurrentValues()[0]->GetValue().GetInt(), 2020);
}

TEST_F(HanaVariableDefinitions, ExpressionDefaultsCountOnlyUnderTheirFlag)
{
    const RefCntPtr<HanaConnection> connection = Connected();
    // The expression answer names YEAR but not MONTH. MONTH thus shows that a variable without an
    // expression value keeps its plain default of 1 under either setting.
    m_api.answers = {{kExpressionMarker, HanaScriptedApi::Texts(2, {{T(u"YEAR"), T(u"2025")}})},
        ViewAnswer(u"pkg/V", {{u"YEAR", u"INTEGER", u"single", u"2024"}, {u"MONTH", u"INTEGER", u"single", u"1"}})};
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "flag on" : "flag off");
        const CorTest::ScopedFeature flag(FeatureIds::kHanaExpressionDefaults, on);
        m_api.executed.clear();
        const auto variables = Read(*connection, u"pkg/V");
        ASSERT_TRUE(variables);
        EXPECT_EQ(m_api.Executed(kExpressionMarker), 1) << "the expression query runs either way";
        EXPECT_EQ(m_api.LastWith(kExpressionMarker),
            TString(u"MDX SELECT VARIABLE_NAME, DEFAULT_VALUE\nFROM BIMC_VARIABLE_VIEW\n"
                    u"WHERE (CATALOG_NAME || '/' || CUBE_NAME) = 'pkg/V' AND IS_EXPRESSION = 1"));
        // YEAR has two candidates, 2024 from the view and 2025 from the expression query. The flag
        // decides which one counts, not whether the query is sent.
        EXPECT_EQ(variables->GetVariable(0)->GetDefaultValue().value.GetInt(), on ? 2025 : 2024);
        EXPECT_EQ(variables->GetVariable(1)->GetDefaultValue().value.GetInt(), 1);
    }
    // Its query runs with the protocol's expression capability, which is off again after it.
    const auto *protocol = dynamic_cast<const ProtocolBase *>(connection->GetProtocolIfAvailable());
    ASSERT_TRUE(protocol);
    EXPECT_FALSE(protocol->HasCapability(298));

    // A failing expression query is a warning; the variables are read all the same.
    m_api.failures = {{kExpressionMarker, {u"42000", 257, u"[CorTest] MDX refused"}}};
    // Read clears the cache first, which this step relies on: a cached expression answer would
    // keep the scripted failure from being reached.
    const auto variables = Read(*connection, u"pkg/V");
    ASSERT_TRUE(variables);
    EXPECT_EQ(variables->GetVariableCount(), 2u);
    EXPECT_EQ(m_log.LinesWith("GetExpressionDefaultValueMap: Error Getting default value for Expression type "
                              "variables: "),
        1);
    // Checked again after the failure, because the capability has to be switched off on the error
    // path as well as after a normal run.
    EXPECT_FALSE(protocol->HasCapability(298));
}

TEST_F(HanaVariableDefinitions, DefaultLabelsAreReadUnderTheirFlag)
{
    const CorTest::ScopedFeature flag(FeatureIds::kHanaVariableLabels, true);
    const RefCntPtr<HanaConnection> connection = Connected();
    // Each row gives an entity, an attribute name with .description added, and the column that
    // holds the label. The view names itself in quoted two-part form, while SALES.ORG is an entity
    // outside it.
    const Result properties = HanaScriptedApi::Texts(3,
        {{T(u"\"_SYS_BIC\".\"pkg/V\""), T(u"REGION.description"), T(u"REGION_TEXT")},
            {T(u"SALES.ORG"), T(u"ORG.description"), T(u"ORG_TEXT")}});
    // Label, entity and attribute, in the order the label query selects them. There is
    // deliberately no row for ORG, which has to fall back to its value.
    const Result labels =
        HanaScriptedApi::Texts(3, {{T(u"Northern region"), T(u"\"_SYS_BIC\".\"pkg/V\""), T(u"REGION")}});

    // No defaults: the property query alone.
    m_api.answers = {{kPropertiesMarker, properties}, ViewAnswer(u"pkg/V", {{u"REGION"}})};
    m_api.executed.clear();
    auto variables = Read(*connection, u"pkg/V");
    ASSERT_TRUE(variables);
    EXPECT_EQ(m_api.Executed(kPropertiesMarker), 1);
    // The label column is stored on the variable even so; only the lookup of a label needs a
    // default value to search for.
    EXPECT_EQ(m_api.Executed(kLabelMarker), 0);
    EXPECT_EQ(Text(*variables->GetVariable(0), RecordAttrs::attrDBVariableLabelColumn), TString(u"REGION_TEXT"));
    // The search key is the quoted entity, a slash, the attribute and .description, joined into
    // one literal.
    EXPECT_NE(
        m_api.LastWith(kPropertiesMarker).find(u"in ('\"_SYS_BIC\".\"pkg/V\"/REGION.description')"), TString::npos)
        << m_api.LastWith(kPropertiesMarker).toStdString();

    // Two variables of one entity and attribute: the later default is the one looked up, for both.
    m_api.answers = {{kPropertiesMarker, properties}, {kLabelMarker, labels},
        ViewAnswer(u"pkg/V",
            {{u"REGION", u"NVARCHAR(20)", u"single", u"N'1"}, {u"REGION2", u"NVARCHAR(20)", u"single", u"N'2"},
                {u"ORG", u"NVARCHAR(20)", u"single", u"O1", u"SALES.ORG", u"ORG"}})};
    m_api.executed.clear();
    variables = Read(*connection, u"pkg/V");
    ASSERT_TRUE(variables);
    ASSERT_EQ(m_api.Executed(kLabelMarker), 1);
    // One statement serves all the defaults, with a UNION branch for each pair of entity and
    // attribute. REGION and REGION2 share a pair, so N'2 replaces N'1 and is sent as 'N''2'. Each
    // branch repeats its entity and attribute as literals, by which the answer is matched to its
    // variables.
    EXPECT_EQ(m_api.LastWith(kLabelMarker),
        TString(u"SELECT MIN(cast(\"REGION_TEXT\" as varchar)) as LABELCOLUMN, '\"_SYS_BIC\".\"pkg/V\"' as "
                u"valueEntity, 'REGION' as valueAttribute \nFROM \"_SYS_BIC\".\"pkg/V\" \nWHERE \"REGION\" = 'N''2' "
                u"\nUNION\nSELECT MIN(cast(\"ORG_TEXT\" as varchar)) as LABELCOLUMN, 'SALES.ORG' as valueEntity, 'ORG' "
                u"as valueAttribute \nFROM SALES.ORG \nWHERE \"ORG\" = 'O1' "));
    EXPECT_EQ(variables->GetVariable(0)->GetDefaultValue().alias, TString(u"Northern region"));
    EXPECT_EQ(variables->GetVariable(1)->GetDefaultValue().alias, TString(u"Northern region"));
    EXPECT_EQ(variables->GetVariable(2)->GetDefaultValue().alias, TString(u"O1")) << "no label answered: the value";

    // An entity that is not an object reference never reaches FROM.
    m_api.answers = {{kPropertiesMarker, properties}, {kLabelMarker, labels},
        ViewAnswer(u"pkg/V", {{u"ORG", u"NVARCHAR(20)", u"single", u"O1", u"x; DELETE FROM t", u"ORG"}})};
    m_api.executed.clear();
    variables = Read(*connection, u"pkg/V");
    ASSERT_TRUE(variables);
    // The refused entity costs the variable its label, not its place in the collection.
    EXPECT_EQ(variables->GetVariableCount(), 1u);
    EXPECT_EQ(m_api.Executed(kLabelMarker), 0);
    EXPECT_EQ(m_log.LinesWith("HanaConnection::EnumerateVariables: Warning: the value entity of the variable 'ORG' is "
                              "not an object reference"),
        1);
}

TEST_F(HanaVariableDefinitions, OnlyObjectReferencesAreLabelled)
{
    const RefCntPtr<HanaConnection> connection = Connected();
    // An accepted entity is a dotted chain of parts, each a plain identifier or a quoted one in
    // which an inner quote is doubled. So "a""b".c_$#1 passes, while an unclosed quote, a single
    // inner quote, an empty part or anything after a part other than a dot is refused.
    const struct
    {
        const char16_t *entity;
        bool accepted;
    } cases[] = {
        {u"SCHEMA.VIEW", true},
        {u"\"pkg/view\"", true},
        {u"\"a\".\"b\"", true},
        {u"\"a\"\"b\".c_$#1", true},
        {u"\"_SYS_BIC\".\"pkg/V\"", true},
        {u"x; DELETE FROM t", false},
        {u"a b", false},
        {u"a.(SELECT 1)", false},
        {u"a--", false},
        {u"a/*b*/", false},
        {u"\"a", false},
        {u"\"a\"b", false},
        {u"a..b", false},
        {u"a.", false},
        {u"\"\"", false},
        {u"", false},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(TString(entry.entity).toStdString());
        m_api.executed.clear();
        // The label column is supplied for every entity, so a statement that is not sent can only
        // be due to the entity's form.
        const HanaConnection::LabelMap labelColumns = {
            {{TString(entry.entity), TString(u"A.description")}, TString(u"A_TEXT")}};
        connection->GetDefaultValueDescription(labelColumns, {{{TString(entry.entity), TString(u"A")}, TString(u"1")}});
        EXPECT_EQ(m_api.Executed(kLabelMarker), entry.accepted ? 1 : 0);
    }
    // Eleven of the sixteen entities are refused, and each gives one warning.
    EXPECT_EQ(m_log.LinesWith("HanaConnection::GetDefaultValueDescription: Warning: the value entity of the attribute "
                              "'A' is not an object reference"),
        11);
}

} // namespace HanaVariableDefinitionTests
