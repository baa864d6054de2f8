// The SQL Server connection's stored procedures and collations against a scripted server: the
// INFORMATION_SCHEMA statements with names that hold quotes and brackets, the rows turned into
// procedures and parameters (bad rows included), the fallbacks, and the collations of table
// columns (per schema, temporary tables, non-ASCII names) and of custom SQL.
#include "connectors/sqlserver/SQLServerDialect.h"
#include "platform/corcore/SQLServerCollations.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "tests/connectors/sqlserver/SQLServerScriptedApi.h"

#include <mutex>

namespace sqlserver_procs {

using namespace SQLServerTest;

// The tests script the server with answers or failures picked by a piece of SQL text, run a
// connection against it, and then compare the recorded statements, the outputs and the log.
// Markers match by containment and the first match wins, with failures tried before answers. An
// answer is not used up, so a repeated statement gets the same rows again. Tests append answers
// rather than assign the list, because the base SetUp has already put the reply to the edition
// query there. The collation tests also route name translation through a recorder that the fixture
// installs for the length of a test.
constexpr const char16_t *kRoutines = u"[INFORMATION_SCHEMA].[ROUTINES]";
constexpr const char16_t *kColumns = u"INFORMATION_SCHEMA.COLUMNS";
constexpr const char16_t *kDatabaseProperty = u"DATABASEPROPERTYEX";

// Cells reach the bound buffers by position, so the column order here has to follow the SELECT
// list of the routines statement, and a full row has twelve cells.
Result RoutineRows(std::vector<std::vector<Cell>> rows)
{
    Result result;
    for (const char16_t *name : {u"ROUTINE_SCHEMA", u"ROUTINE_NAME", u"ORDINAL_POSITION", u"IS_RESULT",
             u"PARAMETER_NAME", u"DATA_TYPE", u"PARAMETER_MODE", u"NUMERIC_PRECISION", u"NUMERIC_SCALE",
             u"NUMERIC_PRECISION_RADIX", u"DATETIME_PRECISION", u"CHARACTER_MAXIMUM_LENGTH"}) {
        // The name's prefix decides the type: ORDINAL_POSITION, DATETIME_PRECISION,
        // CHARACTER_MAXIMUM_LENGTH and the three NUMERIC columns are integers. IS_RESULT stays
        // text because it carries YES or NO.
        const bool number = TString(name).startsWith(u"NUMERIC") || TString(name).startsWith(u"DATETIME") ||
            TString(name).startsWith(u"ORDINAL") || TString(name).startsWith(u"CHARACTER");
        result.columns.push_back(number ? IntColumn(name) : TextColumn(name));
    }
    result.rows = std::move(rows);
    return result;
}

// A row gives the column, its collation and then its table. The table cell holds the name as the
// server reports it, which for a temporary table is longer than the name in the query.
Result CollationRows(std::vector<std::vector<Cell>> rows)
{
    return {{TextColumn(u"COLUMN_NAME"), TextColumn(u"COLLATION_NAME"), TextColumn(u"TABLE_NAME")}, std::move(rows)};
}

// The collation names the connection asks the platform to translate.
class RecordingCollations : public SQLServerCollations
{
public:
    TString TranslateCollationName(const TString &name) const override
    {
        // The method is const, so the mutex and the list are mutable. The lock keeps the list
        // whole if translations arrive from more than one thread.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_names.push_back(name);
        // The base class still does the translation, so recording changes no result.
        return SQLServerCollations::TranslateCollationName(name);
    }
    // Returns a copy made under the lock, so a test can walk it while further names are being
    // recorded.
    std::vector<TString> Names() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_names;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::vector<TString> m_names;
};

MetadataRecord StringColumn(const TString &name, const TString &parent)
{
    MetadataRecord record(MetadataRecordClass::Column, name, 0, DT_STRING);
    record.SetParentName(QualifiedName({parent}));
    return record;
}

// The name holds schema and table, or the table alone when no schema is known, as for #stage.
RefCntPtr<SQLRelation> Table(const TString &alias, std::vector<TString> name)
{
    return new SQLTableRelation(TString(), alias, QualifiedName(std::move(name)), {}, {});
}

class SQLServerProcsScripted : public ScriptedServerTest
{
protected:
    void SetUp() override
    {
        ScriptedServerTest::SetUp();
        // The instance is a raw pointer to a member of this fixture, so TearDown has to clear it
        // before the fixture is destroyed.
        SQLServerCollations::SetTestInstance(&m_collations);
    }
    void TearDown() override
    {
        SQLServerCollations::SetTestInstance(nullptr);
        ScriptedServerTest::TearDown();
    }

    // Expected values come from the dialect by name, so the tests compare collation objects
    // without spelling out their contents.
    static Collation CollationOf(const TString &name)
    {
        return SQLServerDialect::Singleton()->GetCollationForName(name);
    }

    RecordingCollations m_collations;
};

TEST_F(SQLServerProcsScripted, TheStatementQuotesTheDatabaseAndTheRoutineName)
{
    AttributeMap attributes = TdsAttributes();
    // One name holds both special characters, since each matters in a different place. In a
    // bracketed identifier the closing bracket is doubled and the quote is left alone, giving
    // [sa]]les'x].
    attributes[DataConnectionAttrs::attrDatabase] = u"sa]les'x";
    const RefCntPtr<SQLServerConnection> connection = Connected(attributes);

    std::vector<MetadataRecord> records;
    connection->EnumerateStoredProcColumns(attributes, QualifiedName({u"dbo", u"it's]proc"}), records);
    // Inside a string literal the rule turns round: it's]proc becomes N'it''s]proc', with the
    // quote doubled and the bracket kept. The outer join keeps routines that have no parameters,
    // which then arrive with NULL parameter cells. The schema dbo does not appear in the
    // condition.
    EXPECT_EQ(m_api.LastWith(kRoutines).toUtf8(),
        "SELECT [R].[ROUTINE_SCHEMA], [R].[ROUTINE_NAME], [P].[ORDINAL_POSITION], [P].[IS_RESULT], "
        "[P].[PARAMETER_NAME],\n"
        "       [P].[DATA_TYPE], [P].[PARAMETER_MODE], [P].[NUMERIC_PRECISION], [P].[NUMERIC_SCALE],\n"
        "       [P].[NUMERIC_PRECISION_RADIX], [P].[DATETIME_PRECISION], [P].[CHARACTER_MAXIMUM_LENGTH]\n"
        "  FROM [sa]]les'x].[INFORMATION_SCHEMA].[ROUTINES] AS [R] LEFT OUTER JOIN "
        "[sa]]les'x].[INFORMATION_SCHEMA].[PARAMETERS] AS [P]\n"
        "    ON [P].[SPECIFIC_SCHEMA] = [R].[SPECIFIC_SCHEMA] AND [P].[SPECIFIC_NAME] = [R].[SPECIFIC_NAME]\n"
        " WHERE [R].[ROUTINE_NAME] = N'it''s]proc'\n"
        " ORDER BY [R].[ROUTINE_SCHEMA], [R].[ROUTINE_NAME], [P].ORDINAL_POSITION");

    // Procedures only, of the database of the attributes given (none: no prefix).
    std::vector<QualifiedName> procedures;
    connection->EnumerateStoredProcs(AttributeMap{}, procedures, false);
    const TString listing = m_api.LastWith(kRoutines);
    EXPECT_TRUE(listing.contains(u"  FROM [INFORMATION_SCHEMA].[ROUTINES] AS [R]")) << listing.toUtf8();
    // The ORDER BY right after the type condition shows that no routine name is filtered on here.
    EXPECT_TRUE(listing.contains(u" WHERE [R].[ROUTINE_TYPE] = 'PROCEDURE'\n ORDER BY")) << listing.toUtf8();
}

TEST_F(SQLServerProcsScripted, RowsBecomeProceduresWithTheirParametersAndBadRowsAreSkipped)
{
    // The rows vary on purpose: flags and modes in mixed case, a nameless return value, a gap in
    // the ordinals from 2 to 4, a diagram procedure that must be left out, and a procedure whose
    // parameter cells are all NULL.
    m_api.answers.push_back({kRoutines,
        RoutineRows({
            {T(u"dbo"), T(u"calc"), SQLBIGINT(0), T(u"yes"), T(u""), T(u"float"), T(u"OUT"), SQLBIGINT(53), kNull,
                SQLBIGINT(2), kNull, kNull},
            {T(u"dbo"), T(u"calc"), SQLBIGINT(1), T(u"NO"), T(u"@amount"), T(u"decimal"), T(u"in"), SQLBIGINT(18),
                SQLBIGINT(2), SQLBIGINT(10), kNull, kNull},
            {T(u"dbo"), T(u"calc"), SQLBIGINT(2), T(u"NO"), T(u"@label"), T(u"nvarchar"), T(u"INOUT"), kNull, kNull,
                kNull, kNull, SQLBIGINT(-1)},
            {T(u"dbo"), T(u"calc"), SQLBIGINT(4), T(u"NO"), T(u"@at"), T(u"datetime2"), T(u"IN"), kNull, kNull, kNull,
                SQLBIGINT(7), kNull},
            {T(u"dbo"), T(u"sp_helpdiagrams"), SQLBIGINT(1), T(u"NO"), T(u"@diagramname"), T(u"sysname"), T(u"IN"),
                kNull, kNull, kNull, kNull, SQLBIGINT(128)},
            {T(u"sales"), T(u"noargs"), kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull},
        })});
    const RefCntPtr<SQLServerConnection> connection = Connected();
    std::vector<QualifiedName> procedures;
    SQLServerConnection::ProcedureParameters parameters;
    connection->EnumerateStoredProcsAndColumns(TdsAttributes(), procedures, parameters);

    const QualifiedName calc({u"dbo", u"calc"});
    const QualifiedName noargs({u"sales", u"noargs"});
    EXPECT_EQ(procedures, (std::vector<QualifiedName>{calc, noargs}));
    EXPECT_EQ(parameters.count(QualifiedName({u"dbo", u"sp_helpdiagrams"})), 0u);
    // Checked with count first, because indexing a map adds an empty entry and would hide a
    // missing procedure.
    ASSERT_EQ(parameters.count(noargs), 1u);
    EXPECT_TRUE(parameters[noargs].empty());
    const std::vector<MetadataRecord> &records = parameters[calc];
    ASSERT_EQ(records.size(), 4u);

    const auto kind = [](const MetadataRecord &record) {
        return record.GetStringAttribute(MetadataRecordAttributes::attrColumnType);
    };
    // The row with ordinal 0 has an empty name and is given this one; the alias drops the leading
    // @.
    EXPECT_EQ(records[0].GetRemoteName(), u"@RETURN_VALUE");
    EXPECT_EQ(records[0].GetRemoteAlias(), u"RETURN_VALUE");
    EXPECT_EQ(kind(records[0]), SQLStoredProcedureConstants::sReturnValue);
    // The server reports 53 with radix 2, that is binary digits. 53 times log10(2) is about 15.95,
    // which leaves 15 whole decimal digits.
    EXPECT_EQ(records[0].GetPrecision(), 15);
    EXPECT_EQ(records[0].GetLocalType(), DT_REAL);

    EXPECT_EQ(records[1].GetRemoteAlias(), u"amount");
    EXPECT_EQ(records[1].GetOrdinal(), 1);
    EXPECT_EQ(records[1].GetPrecision(), 18);
    EXPECT_EQ(records[1].GetScale(), 2);
    EXPECT_EQ(kind(records[1]), SQLStoredProcedureConstants::sParamTypeInput);

    EXPECT_EQ(records[2].GetLocalType(), DT_STRING);
    // A length of -1 is how SQL Server reports nvarchar(max), so the record must have no width at
    // all rather than a negative one.
    EXPECT_FALSE(records[2].HasWidth());
    EXPECT_FALSE(records[2].HasPrecision());
    EXPECT_EQ(kind(records[2]), SQLStoredProcedureConstants::sParamTypeInputOutput);

    EXPECT_EQ(records[3].GetRemoteName(), u"@at");
    // The numeric precision of this row is NULL; the 7 comes from DATETIME_PRECISION.
    EXPECT_EQ(records[3].GetPrecision(), 7);
    EXPECT_EQ(records[3].GetLocalType(), DT_DATETIME);

    // The single enumerations answer from the same rows.
    std::vector<QualifiedName> listed;
    connection->EnumerateStoredProcs(TdsAttributes(), listed, true);
    EXPECT_EQ(listed, procedures);
    std::vector<MetadataRecord> calcParameters;
    // The scripted server ignores the WHERE clause and sends the rows of all procedures again, so
    // the connection itself has to pick out those of calc.
    connection->EnumerateStoredProcColumns(TdsAttributes(), calc, calcParameters);
    EXPECT_EQ(calcParameters, records);
}

TEST_F(SQLServerProcsScripted, RowsOfTooFewValuesAreSkipped)
{
    // The values are good as far as they go, but there are eleven instead of twelve. The last
    // column is dropped as well, so that the cells still match the bound columns and the missing
    // value is the sole reason to skip the row.
    Result shortRows = RoutineRows({{T(u"dbo"), T(u"calc"), SQLBIGINT(1), T(u"NO"), T(u"@a"), T(u"int"), T(u"IN"),
        SQLBIGINT(10), SQLBIGINT(0), SQLBIGINT(10), kNull}});
    shortRows.columns.pop_back();
    m_api.answers.push_back({kRoutines, shortRows});
    const RefCntPtr<SQLServerConnection> connection = Connected();
    std::vector<QualifiedName> procedures;
    SQLServerConnection::ProcedureParameters parameters;
    connection->EnumerateStoredProcsAndColumns(TdsAttributes(), procedures, parameters);
    EXPECT_TRUE(procedures.empty());
    EXPECT_TRUE(parameters.empty());
}

TEST_F(SQLServerProcsScripted, AFailedQueryFallsBackAndAFailedFallbackGivesUp)
{
    m_api.failures = {{kRoutines, {u"42000", 229, u"[CorTest] permission denied on ROUTINES"}}};
    const RefCntPtr<SQLServerConnection> connection = Connected();
    // The list starts with an entry so that the test can tell an untouched output from one that
    // was cleared.
    std::vector<QualifiedName> procedures{QualifiedName({u"kept"})};
    connection->EnumerateStoredProcs(TdsAttributes(), procedures, false);
    EXPECT_EQ(procedures, std::vector<QualifiedName>{QualifiedName({u"kept"})});
    EXPECT_EQ(m_log.LinesWith("SQLServerConnection::EnumerateStoredProcs Exception: "), 1);
    EXPECT_EQ(m_log.LinesWith("Trying another method."), 1);

    // The catalogue call the fallback makes fails too on this server: the outputs stay.
    std::vector<MetadataRecord> records;
    connection->EnumerateStoredProcColumns(TdsAttributes(), QualifiedName({u"dbo", u"p"}), records);
    EXPECT_TRUE(records.empty());
    // Two exceptions belong to this one call: the first from the statement, the second from the
    // fallback.
    EXPECT_EQ(m_log.LinesWith("SQLServerConnection::EnumerateStoredProcColumns Exception: "), 2);
    EXPECT_EQ(m_log.LinesWith("Giving up."), 1);
}

TEST_F(SQLServerProcsScripted, TwoSchemasWithOneTableNameEachGetTheirOwnCollations)
{
    // Each answer hangs on the schema literal, so a statement without the schema condition would
    // get no rows.
    m_api.answers.push_back(
        {u"TABLE_SCHEMA = N'sales'", CollationRows({{T(u"name"), T(u"Latin1_General_CS_AS"), T(u"orders")}})});
    m_api.answers.push_back(
        {u"TABLE_SCHEMA = N'archive'", CollationRows({{T(u"name"), T(u"Japanese_CI_AS"), T(u"orders")}})});
    const RefCntPtr<SQLServerConnection> connection = Connected();
    connection->SetRelation(new SQLJoinRelation(
        u"inner", {Table(u"orders", {u"sales", u"orders"}), Table(u"orders1", {u"archive", u"orders"})}, {}));
    std::vector<MetadataRecord> records{StringColumn(u"name", u"orders"), StringColumn(u"name", u"orders1")};
    connection->PostProcessMetadata(records);

    EXPECT_EQ(m_api.LastWith(u"N'sales'").toUtf8(),
        "SELECT COLUMN_NAME, COLLATION_NAME, TABLE_NAME\nFROM INFORMATION_SCHEMA.COLUMNS\n"
        "WHERE TABLE_NAME = N'orders' AND TABLE_SCHEMA = N'sales'");
    EXPECT_EQ(records[0].GetCollation(), CollationOf(u"Latin1_General_CS_AS"));
    EXPECT_EQ(records[1].GetCollation(), CollationOf(u"Japanese_CI_AS"));
    // The two checks above would also pass if both names led to one and the same collation; this
    // rules that out.
    EXPECT_NE(records[0].GetCollation(), records[1].GetCollation());
}

TEST_F(SQLServerProcsScripted, TemporaryQuotedAndNonASCIITableNamesReachTheirColumns)
{
    // SQL Server pads a temporary table's name with underscores and a suffix, so equality would
    // not find it. The statement uses LIKE, and the long name in the row must still lead back to
    // #stage.
    m_api.answers.push_back({u"LIKE N'#stage%'",
        CollationRows({{T(u"code"), T(u"Latin1_General_BIN2"), T(u"#stage________________00000001")}})});
    // The marker has the quote doubled, while the row returns the plain name. Without the escaping
    // the marker would not match and the column would get no collation.
    m_api.answers.push_back({u"N'o''brien'", CollationRows({{T(u"who"), T(u"French_CI_AS"), T(u"o'brien")}})});
    m_api.answers.push_back({u"N'Bestellungen_\u00fc\u6ce8\u6587'",
        CollationRows({{T(u"\u540d\u524d"), T(u"Japanese_XJIS_140_CI_AS"), T(u"Bestellungen_\u00fc\u6ce8\u6587")}})});
    const RefCntPtr<SQLServerConnection> connection = Connected();
    connection->SetRelation(new SQLJoinRelation(u"inner",
        {Table(u"stage", {u"#stage"}), Table(u"who", {u"o'brien"}),
            Table(u"bestellungen", {u"Bestellungen_\u00fc\u6ce8\u6587"})},
        {}));
    std::vector<MetadataRecord> records{StringColumn(u"code", u"stage"), StringColumn(u"who", u"who"),
        StringColumn(u"\u540d\u524d", u"bestellungen"), StringColumn(u"missing", u"who")};
    connection->PostProcessMetadata(records);

    EXPECT_TRUE(m_api.LastWith(u"#stage").contains(u"WHERE TABLE_NAME LIKE N'#stage%'"));
    EXPECT_EQ(records[0].GetCollation(), CollationOf(u"Latin1_General_BIN2"));
    EXPECT_EQ(records[1].GetCollation(), CollationOf(u"French_CI_AS"));
    EXPECT_EQ(records[2].GetCollation(), CollationOf(u"Japanese_XJIS_140_CI_AS"));
    // The table was found but its rows do not mention this column, so it stays without a
    // collation.
    EXPECT_FALSE(records[3].HasCollation());
    EXPECT_GE(m_log.LinesWith("Collation: [who] French_CI_AS"), 1);
}

TEST_F(SQLServerProcsScripted, CustomSQLGetsTheWholeDatabaseCollationOncePerGroup)
{
    // Longer than the 30 characters a varchar conversion keeps.
    const std::u16string collation = u"Latin1_General_100_CI_AS_KS_WS_SC";
    // Cut to 30 characters the name would lose its final _SC and name a different collation.
    ASSERT_EQ(collation.size(), 33u);
    m_api.answers.push_back({kDatabaseProperty, {{TextColumn(u"collation")}, {{collation}}}});
    AttributeMap attributes = TdsAttributes();
    attributes[DataConnectionAttrs::attrDatabase] = u"sa]les'x";
    const RefCntPtr<SQLServerConnection> connection = Connected(attributes);
    connection->SetRelation(new SQLSubqueryRelation(TString(), u"SELECT 1", {{u"name", u"Custom SQL"}}, {}));

    std::vector<MetadataRecord> records{StringColumn(u"a", u"Custom SQL")};
    // An integer column under the same parent shows that the database collation goes to text
    // columns alone.
    MetadataRecord number(MetadataRecordClass::Column, TString(u"n"), 0, DT_INTEGER);
    number.SetParentName(QualifiedName({u"Custom SQL"}));
    records.push_back(number);
    connection->PostProcessMetadata(records);

    // The database is a string literal here, so its quote is doubled and its bracket is not.
    EXPECT_EQ(m_api.LastWith(kDatabaseProperty).toUtf8(),
        "SELECT CONVERT(nvarchar(128), DATABASEPROPERTYEX(N'sa]les''x','collation')) as collation");
    EXPECT_EQ(records[0].GetCollation(), CollationOf(TString(collation)));
    EXPECT_FALSE(records[1].HasCollation());
    const std::vector<TString> asked = m_collations.Names();
    EXPECT_NE(std::find(asked.begin(), asked.end(), TString(collation)), asked.end());

    const RefCntPtr<SQLServerConnection> second = Connected(attributes);
    second->SetRelation(new SQLSubqueryRelation(TString(), u"SELECT 2", {{u"name", u"Custom SQL"}}, {}));
    std::vector<MetadataRecord> again{StringColumn(u"b", u"Custom SQL")};
    second->PostProcessMetadata(again);
    // The second connection has the same attributes but other SQL, and still no second statement
    // is sent: the collation is kept for the protocol group, not for the connection or its query.
    EXPECT_EQ(m_api.Executed(kDatabaseProperty), 1);
    EXPECT_EQ(again[0].GetCollation(), CollationOf(TString(collation)));

    // Custom SQL inside a join gets none.
    second->SetRelation(new SQLJoinRelation(
        u"inner", {new SQLSubqueryRelation(TString(), u"SELECT 3", {{u"name", u"Inner SQL"}}, {})}, {}));
    std::vector<MetadataRecord> joined{StringColumn(u"c", u"Inner SQL")};
    second->PostProcessMetadata(joined);
    // The group's collation is already known at this point, so its absence comes from the join and
    // not from a failed lookup.
    EXPECT_FALSE(joined[0].HasCollation());
}

TEST_F(SQLServerProcsScripted, ADatabaseCollationThatCannotBeReadStoresNothing)
{
    // The first read fails outright and the second, once the failure is cleared, returns a NULL.
    // Both must give an empty name.
    m_api.failures = {{kDatabaseProperty, {u"42000", 1, u"[CorTest] no such property"}}};
    const RefCntPtr<SQLServerConnection> connection = Connected();
    EXPECT_EQ(connection->ReadDatabaseCollation(u"sales"), TString());
    EXPECT_EQ(
        m_log.LinesWith("Could not retrieve database collation for database sales. Encountered an exception:"), 1);
    m_api.failures.clear();
    m_api.answers.push_back({kDatabaseProperty, {{TextColumn(u"collation")}, {{kNull}}}});
    EXPECT_EQ(connection->ReadDatabaseCollation(u"sales"), TString());
    // A failed statement is recorded too, so two means that the second read asked the server again
    // instead of reusing the failure.
    EXPECT_EQ(m_api.Executed(kDatabaseProperty), 2);
}

} // namespace sqlserver_procs
