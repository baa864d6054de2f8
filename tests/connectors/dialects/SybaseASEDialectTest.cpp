// The Sybase ASE dialect: its names, literals, joins, procedure calls, column types, impersonation
// and proxy tables, and its function table over the T-SQL one. No Sybase server runs here: the
// expected texts are the dialect's documented ones.
#include "connectors/sybase/SybaseASEDialect.h"
#include "platform/corcore/DataValue.h"
#include "platform/cordatamodel/ConnectorConstants.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/FunctionTableAudit.h"
#include "tests/connectors/dialects/FunctionTableSnapshot.h"
#include "tests/connectors/dialects/TSQLTestDialect.h"

#include <cmath>

// Compares the SQL text of the Sybase ASE dialect with fixed expectations and, for its function
// table, with the T-SQL dialect it builds on. Small helpers make the inputs: one alters a column
// definition, one fills in a proxy table, one formats a single function row. Their results go
// through tables of expected texts, and inputs the dialect must reject go through tables of
// refusals. The function table is checked twice, first for which entries differ from T-SQL's and
// then for the text of selected entries. The audited row count has to follow each change to that
// table.
COR_AUDIT_FUNCTION_TABLE(SybaseASEFunctionTable(), 41);

// Named apart, so that the helpers stay this file's own in any batch of the program's files.
namespace SybaseASEDialectTest {
namespace {

using namespace DialectCases;
using Expression::Type;

const SybaseASEDialect &Syb()
{
    return *SybaseASEDialect::Singleton();
}

// Works on its own copy of the column and returns it, so calls can be nested in a case. The five
// fields are overwritten each time: an argument left out clears the precision, scale or length
// that the column came with.
SQL::ColumnDefinition With(SQL::ColumnDefinition column, bool nullable, std::optional<uint8_t> precision = {},
    std::optional<uint8_t> scale = {}, std::optional<uint64_t> length = {}, bool fixed = false)
{
    column.nullable = nullable;
    column.precision = precision;
    column.scale = scale;
    column.length = length;
    column.fixedLength = fixed;
    return column;
}

TEST(SybaseASEDialectCases, TheDialectIsVersion15OfItsConnector)
{
    EXPECT_EQ(Syb().GetClass(), TString(SybaseASEConstants::valueClassAttr));
    EXPECT_EQ(Syb().GetVersion(), VersionNumber(15, 0, 0));
    // The aggregations are compared with the T-SQL dialect's and not listed, so a change there is
    // expected to show in both.
    EXPECT_EQ(Syb().GetSupportedAggTypes(), TSql().GetSupportedAggTypes());
}

TEST(SybaseASEDialectCases, TemporaryNamesStayUnquotedAndManglingKeepsSybasesCharacters)
{
    // A name stays bare only when "#" is followed by at least one character and all of them are
    // allowed in a temporary name. "#" alone, a blank or a bracket leads back to brackets, in
    // which "]" is doubled. Mangling puts one underscore for each character it cannot keep: the
    // quote, bracket, semicolon and blank after x become four. A leading digit is kept and gets an
    // underscore in front.
    ExpectCases({
        {"temporary table", [] { return Syb().QuoteIdentifier(TString(u"#orders_1$@")); }, u"#orders_1$@"},
        {"plain name", [] { return Syb().QuoteIdentifier(TString(u"orders")); }, u"[orders]"},
        {"a '#' alone", [] { return Syb().QuoteIdentifier(TString(u"#")); }, u"[#]"},
        {"a '#' name with a blank", [] { return Syb().QuoteIdentifier(TString(u"#a b")); }, u"[#a b]"},
        {"a statement in a '#' name", [] { return Syb().QuoteIdentifier(TString(u"#x]; DROP TABLE t; --")); },
            u"[#x]]; DROP TABLE t; --]"},
        {"a statement in a name", [] { return Syb().QuoteIdentifier(TString(u"x]; DROP TABLE t; --")); },
            u"[x]]; DROP TABLE t; --]"},
        {"hostile name", [] { return Syb().QuoteIdentifier(TString(kHostileName)); }, u"[x\"]]; DROP TABLE t; --]"},
        {"hostile back-quote name", [] { return Syb().QuoteIdentifier(TString(kHostileBackQuoteName)); },
            u"[x`]]; DROP TABLE t; --]"},
        {"qualified temporary name", [] { return Syb().QuoteQualifiedName(QualifiedName({TString(u"#t")})); }, u"#t"},
        {"mangled blank, hyphen and dot", [] { return Syb().MangleIdentifier(TString(u"a b-c.d")); }, u"a_b_c_d"},
        {"mangling keeps #$@_", [] { return Syb().MangleIdentifier(TString(u"#$@_x")); }, u"#$@_x"},
        {"mangling keeps letters", [] { return Syb().MangleIdentifier(TString(u"caf\u00e9")); }, u"caf\u00e9"},
        {"mangled leading digit", [] { return Syb().MangleIdentifier(TString(u"1a")); }, u"_1a"},
        {"mangled quotes", [] { return Syb().MangleIdentifier(TString(kHostileName)); }, u"x____DROP_TABLE_t____"},
    });
    // The length is passed because a NUL would otherwise end the text early: 4 covers "#", "a",
    // the NUL and "b". Quoting cannot make a NUL harmless, so both quoting methods refuse it.
    ExpectRefusals({
        {"NUL in a name", [] { Syb().QuoteIdentifier(TString(u"#a\0b", 4)); }, nullptr, 14},
        {"NUL in a literal", [] { Syb().QuoteStringLiteral(TString(u"a\0b", 3)); }, nullptr, 14},
    });
}

TEST(SybaseASEDialectCases, ConditionsValuesAndLiterals)
{
    // A condition used as a value has three results. With a NULL in a, neither "NOT a > 1" nor "a
    // > 1" holds, so both WHENs are passed over and the ELSE gives NULL, where a plain two-way
    // CASE would give 0. The fraction of a date-time is written with six digits, so 0.25 becomes
    // .250000.
    ExpectCases({
        {"true", [] { return Syb().FormatTrueFalse(true); }, u"(1=1)"},
        {"false", [] { return Syb().FormatTrueFalse(false); }, u"(0=1)"},
        {"a condition as a value", [] { return Syb().FormatBoolAsValue(TString(u"a > 1")); },
            u"(CASE WHEN NOT a > 1 THEN 0 WHEN a > 1 THEN 1 ELSE NULL END)"},
        {"if-then-else",
            [] {
                // Two-way on purpose of its form: a condition that is NULL takes the ELSE branch
                // here, unlike the boolean value above.
                return Syb().FormatIfThenElse(Type::Int, {TString(u"c"), TString(u"1"), TString(u"0")});
            },
            u"(CASE WHEN c THEN 1 ELSE 0 END)"},
        {"boolean true", [] { return Syb().FormatDataValue(DataValue(true)); }, u"1"},
        {"boolean false", [] { return Syb().FormatDataValue(DataValue(false)); }, u"0"},
        {"date", [] { return Syb().FormatDataValue(DataValue(DateTime(2024, 2, 29), DT_DATE)); }, u"\"2024-02-29\""},
        {"date-time", [] { return Syb().FormatDataValue(DataValue(DateTime(2024, 2, 29, 13, 45, 7, 0.25))); },
            u"'2024-02-29 13:45:07.250000'"},
        {"text", [] { return Syb().FormatDataValue(DataValue(GetBinaryCollation(), TString(u"O'Neil"))); },
            u"'O''Neil'"},
    });
}

TEST(SybaseASEDialectCases, DropsJoinsAndProcedureCalls)
{
    // Captured by reference in a case below, so it must live until the table has run.
    const QualifiedName hostile({TString(u"dbo"), TString(kHostileName)});
    // A full outer join gives an empty text and not a refusal, so a caller has to test for it. An
    // inner join without a condition gets 1=1, because ON cannot stand without one. The drop takes
    // a name that is already quoted and copies it as it is.
    ExpectCases({
        {"drop", [] { return Syb().FormatDropTable(TString(u"[dbo].[O'Neil]")).front(); },
            u"DROP TABLE [dbo].[O'Neil]"},
        {"full outer join",
            [] { return Syb().FormatJoin(TString(u"a"), TString(u"b"), JT_FULL_OUTER, TString(u"x = y")); }, u""},
        {"inner join without a condition",
            [] { return Syb().FormatJoin(TString(u"a"), TString(u"b"), JT_INNER, TString()); },
            u"a\n  INNER JOIN b ON 1=1"},
        {"left join",
            [] { return Syb().FormatJoin(TString(u"a"), TString(u"b"), JT_LEFT_OUTER, TString(u"a.k = b.k")); },
            u"a\n  LEFT OUTER JOIN b ON a.k = b.k"},
        {"procedure",
            [] {
                // The arguments arrive as finished SQL and are put behind the name unchanged; only
                // the name is quoted here.
                return Syb().FormatStoredProcCall(QualifiedName({TString(u"dbo"), TString(u"p")}), TString(u"1, 'a'"));
            },
            u"EXEC [dbo].[p] 1, 'a'"},
        {"hostile procedure", [&] { return Syb().FormatStoredProcCall(hostile, TString()); },
            u"EXEC [dbo].[x\"]]; DROP TABLE t; --] "},
        {"procedure with a dot in a part",
            [] {
                // Each part is bracketed on its own, so the dot in "a.b" stays inside one part and
                // does not add a level. Without arguments the blank after the name remains in the
                // text.
                return Syb().FormatStoredProcCall(
                    QualifiedName({TString(u"a.b"), TString(kHostileBackQuoteName)}), TString());
            },
            u"EXEC [a.b].[x`]]; DROP TABLE t; --] "},
        {"impersonation", [] { return Syb().FormatExecuteAsUser(TString(u"ann"), TString(u"unused")); },
            u"select dbo.f_rlac_set_app_context('ann')"},
        {"impersonation of a user with a quote",
            [] { return Syb().FormatExecuteAsUser(TString(u"O'Neil'); --"), TString()); },
            u"select dbo.f_rlac_set_app_context('O''Neil''); --')"},
    });
    // The user name becomes a string literal: its quotes are doubled, as in O''Neil, while a NUL
    // is refused. The second argument of the call does not show up in the expected texts.
    ExpectRefusals({
        {"NUL in an impersonated user", [] { Syb().FormatExecuteAsUser(TString(u"a\0b", 3), TString()); }, nullptr, 14},
    });
}

TEST(SybaseASEDialectCases, SelectsKeepTheBaseButRefuseRandomSamples)
{
    // Only the limit and its units vary, so a difference between the cases comes from them alone.
    // The first statement is the one compared.
    auto select = [](double top, SortUnits units) {
        return Syb()
            .FormatSelectInto(u"a", {}, u"[t] [x]", u"b > 1", nullptr, nullptr, u"a", top, units, u"#s")
            .front();
    };
    // A limit of 7.5 rows is cut to TOP 7. A negative limit means none, and then even sampling
    // units are accepted because no sample has to be drawn. A limit of 0 sampled rows is still
    // refused, and NaN fails the check for a finite number instead of the refusal of samples.
    ExpectCases({
        {"rows", [&] { return select(7.5, ST_RECORDS); },
            u"SELECT TOP 7 a\nINTO #s\nFROM [t] [x]\nWHERE b > 1\nORDER BY a"},
        {"no limit with units 2", [&] { return select(-1.0, ST_SAMPLE_PERCENT); },
            u"SELECT a\nINTO #s\nFROM [t] [x]\nWHERE b > 1\nORDER BY a"},
    });
    // The base's sample draws with CHECKSUM, which the server does not have.
    ExpectRefusals({
        {"a sampled percentage", [&] { select(10, ST_SAMPLE_PERCENT); }, nullptr, 14},
        {"sampled rows", [&] { select(5, ST_SAMPLE_RECORDS); }, nullptr, 14},
        {"no sampled rows", [&] { select(0, ST_SAMPLE_RECORDS); }, nullptr, 14},
        {"a sample of NaN percent", [&] { select(std::nan(""), ST_SAMPLE_PERCENT); }, u"std::isfinite(top)"},
    });
}

TEST(SybaseASEDialectCases, ColumnsTakeSybasesTypesAndAnExplicitNull)
{
    // The storage number in the third place of Column chooses among the types of one data type,
    // and it can outweigh the data type: a DT_DATETIME column with 133 becomes DATE. The cap of 18
    // digits applies to storage 6, where 30 becomes 18, but not to storage 14, which keeps
    // DECIMAL(30). NULL is always spelled out in these texts, as the server's default for a column
    // without it need not be nullable.
    ExpectCases({
        {"small integer", [] { return Syb().FormatColumnDefinition(Column(u"n", DT_INTEGER, 2)); },
            u"[n] SMALLINT NULL"},
        {"integer", [] { return Syb().FormatColumnDefinition(With(Column(u"n", DT_INTEGER, 3), false)); },
            u"[n] INTEGER NOT NULL"},
        {"big integer", [] { return Syb().FormatColumnDefinition(Column(u"n", DT_INTEGER, 20)); }, u"[n] BIGINT NULL"},
        {"four-byte real", [] { return Syb().FormatColumnDefinition(Column(u"x", DT_REAL, 4)); },
            u"[x] FLOAT(24) NULL"},
        {"double", [] { return Syb().FormatColumnDefinition(Column(u"x", DT_REAL, 5)); }, u"[x] FLOAT(48) NULL"},
        {"currency capped at 18",
            [] { return Syb().FormatColumnDefinition(With(Column(u"c", DT_REAL, 6), true, 30, 4)); },
            u"[c] DECIMAL(18,4) NULL"},
        {"currency without a precision", [] { return Syb().FormatColumnDefinition(Column(u"c", DT_REAL, 6)); },
            u"[c] FLOAT(48) NULL"},
        {"decimal of precision only",
            [] { return Syb().FormatColumnDefinition(With(Column(u"c", DT_REAL, 14), true, 30)); },
            u"[c] DECIMAL(30) NULL"},
        {"numeric", [] { return Syb().FormatColumnDefinition(With(Column(u"c", DT_REAL, 131), false, 12, 2)); },
            u"[c] NUMERIC(12,2) NOT NULL"},
        {"varchar without a length", [] { return Syb().FormatColumnDefinition(Column(u"s", DT_STRING, 129)); },
            u"[s] VARCHAR(255) NULL"},
        {"required varchar", [] { return Syb().FormatColumnDefinition(With(Column(u"s", DT_STRING, 129), false)); },
            u"[s] VARCHAR(255) NOT NULL"},
        {"wide fixed text",
            [] { return Syb().FormatColumnDefinition(With(Column(u"s", DT_STRING, 130), true, {}, {}, 10, true)); },
            u"[s] NCHAR(10) NULL"},
        {"wide text of another storage",
            [] { return Syb().FormatColumnDefinition(With(Column(u"s", DT_STRING, 8), true, {}, {}, 40)); },
            u"[s] NVARCHAR(40) NULL"},
        {"datetime as date", [] { return Syb().FormatColumnDefinition(Column(u"t", DT_DATETIME, 133)); },
            u"[t] DATE NULL"},
        {"datetime as time", [] { return Syb().FormatColumnDefinition(Column(u"t", DT_DATETIME, 134)); },
            u"[t] TIME NULL"},
        {"datetime", [] { return Syb().FormatColumnDefinition(Column(u"t", DT_DATETIME, 135)); }, u"[t] DATETIME NULL"},
        {"boolean", [] { return Syb().FormatColumnDefinition(Column(u"b", DT_BOOLEAN, 11)); }, u"[b] INTEGER NULL"},
        {"date", [] { return Syb().FormatColumnDefinition(With(Column(u"d", DT_DATE, 7), false)); },
            u"[d] DATE NOT NULL"},
        {"unknown", [] { return Syb().FormatColumnDefinition(Column(u"u", DT_UNKNOWN, 0)); }, u""},
        {"temporary-style name", [] { return Syb().FormatColumnDefinition(Column(u"#n", DT_INTEGER, 3)); },
            u"#n INTEGER NULL"},
        {"hostile name", [] { return Syb().FormatColumnDefinition(Column(kHostileName, DT_INTEGER, 3)); },
            u"[x\"]]; DROP TABLE t; --] INTEGER NULL"},
        {"table leaves the unknown column out",
            [] {
                // An unknown type gives an empty column text. The table has to leave such a column
                // out completely, or a stray comma would remain between a and b.
                return Syb()
                    .FormatCreateTable(QualifiedName({TString(kHostileBackQuoteName)}), false, false,
                        {Column(u"a", DT_INTEGER, 3), Column(u"u", DT_UNKNOWN, 0), Column(u"b", DT_BOOLEAN, 11)})
                    .front();
            },
            u"CREATE TABLE [x`]]; DROP TABLE t; --] (\n\t[a] INTEGER NULL,\n\t[b] INTEGER NULL\n\t)"},
    });
    // These values are refused by a failed condition, whereas DT_UNKNOWN above quietly gives an
    // empty text. The casts are needed to pass the bare numbers as a data type.
    ExpectRefusals({
        {"value type 6", [] { Syb().FormatColumnDefinition(Column(u"x", static_cast<DataType>(6), 0)); }, u"0"},
        {"value type 7", [] { Syb().FormatColumnDefinition(Column(u"x", static_cast<DataType>(7), 0)); }, u"0"},
        {"value type 9", [] { Syb().FormatColumnDefinition(Column(u"x", static_cast<DataType>(9), 0)); }, u"0"},
    });
}

// Keeps the table, one result column and one parameter fixed, so that a case names only what it is
// about: the procedure's parts and, where needed, the server and database.
TString Proxy(std::vector<TString> procedure, const TString &server = TString(u"srv"),
    const TString &database = TString(u"sales"))
{
    // The result columns come first and the parameters after them in the same column list, which
    // is why @since follows id in the expected texts.
    return Syb().FormatCreateProxyTable(QualifiedName({TString(u"#proxy")}), {Column(u"id", DT_INTEGER, 3)},
        {Column(u"@since", DT_DATE, 133)}, server, database, QualifiedName(std::move(procedure)));
}

TEST(SybaseASEDialectCases, ProxyTablesMapTheRemoteProcedureAndRefuseNamesThatLeaveTheLiteral)
{
    // The location is built as server, database, owner and procedure. The owner is the part just
    // before the last one, or dbo when the procedure has a single part.
    ExpectCases({
        {"one part: owner dbo", [] { return Proxy({TString(u"orders")}); },
            u"CREATE EXISTING TABLE #proxy (\n\t[id] INTEGER NULL,\n\t[@since] DATE NULL\n\t)\n\tEXTERNAL PROCEDURE\n\t"
            u"AT 'srv.sales.dbo.orders'"},
        {"schema and name",
            [] {
                return Proxy({TString(u"ops"), TString(u"orders")});
            },
            u"CREATE EXISTING TABLE #proxy (\n\t[id] INTEGER NULL,\n\t[@since] DATE NULL\n\t)\n\tEXTERNAL PROCEDURE\n\t"
            u"AT 'srv.sales.ops.orders'"},
        {"three parts: the one before the leaf",
            [] {
                // The leading "db" is dropped: the database comes from its own argument, so the
                // location reads srv.sales.ops.orders.
                return Proxy({TString(u"db"), TString(u"ops"), TString(u"orders")});
            },
            u"CREATE EXISTING TABLE #proxy (\n\t[id] INTEGER NULL,\n\t[@since] DATE NULL\n\t)\n\tEXTERNAL PROCEDURE\n\t"
            u"AT 'srv.sales.ops.orders'"},
        {"a hostile table name stays bracketed",
            [] {
                // An empty list of result columns is accepted, and the parameter then stands alone
                // in the column list. The table name is an identifier and can be bracketed, unlike
                // the names within the location.
                return Syb().FormatCreateProxyTable(QualifiedName({TString(kHostileName)}), {},
                    {Column(u"n", DT_INTEGER, 3)}, TString(u"srv"), TString(u"db"), QualifiedName({TString(u"p")}));
            },
            u"CREATE EXISTING TABLE [x\"]]; DROP TABLE t; --] (\n\t[n] INTEGER NULL\n\t)\n\tEXTERNAL PROCEDURE\n\tAT "
            u"'srv.db.dbo.p'"},
    });
    // The location is one string literal with dots between its parts, so a part can be neither
    // bracketed nor hold a dot. The database "a.b" would give srv.a.b.dbo.p, five parts in place
    // of four, and a quote would end the literal. A missing procedure or server would leave a part
    // empty.
    ExpectRefusals({
        {"a quote in the procedure", [] { Proxy({TString(u"p'; DROP TABLE t; --")}); }, nullptr, 14},
        {"a quote in the server", [] { Proxy({TString(u"p")}, TString(u"s'rv")); }, nullptr, 14},
        {"a dot in the database", [] { Proxy({TString(u"p")}, TString(u"srv"), TString(u"a.b")); }, nullptr, 14},
        {"a dot in the owner",
            [] {
                Proxy({TString(u"a.b"), TString(u"p")});
            },
            nullptr, 14},
        {"a line feed in the owner",
            [] {
                // Control characters are refused as well, here a line feed at the end of the
                // owner.
                Proxy({TString(u"o\n"), TString(u"p")});
            },
            nullptr, 14},
        {"a NUL in the procedure", [] { Proxy({TString(u"p\0q", 3)}); }, nullptr, 14},
        {"no procedure", [] { Proxy({}); }, nullptr, 14},
        {"an empty server", [] { Proxy({TString(u"p")}, TString()); }, nullptr, 14},
    });
}

// Turns the literals into strings, so that they are compared by content and not by address. The
// order in which they are listed does not matter.
std::set<std::string> Keys(std::initializer_list<const char *> keys)
{
    return std::set<std::string>(keys.begin(), keys.end());
}

TEST(SybaseASEDialectFunctionTable, ItsRowsReplaceOrAddToTheTSQLTable)
{
    // The comparison is for equality, so it fails both on a difference that is not listed and on a
    // listed one that has gone. A new or removed override therefore needs its key changed here.
    std::set<std::string> expected = Keys({"INT(t)", "DATE(t)", "FLOAT(d)", "FLOAT(t)", "STR(t)", "DATE(s)",
        "DATETIME(r)", "STARTSWITH(ss)", "ENDSWITH(ss)", "CONTAINS(ss)", "FIND(ss)", "FIND(ssr)", "POWER(rr)", "^(rr)",
        "ROUND(r)", "ROUND(rr)", "TODAY()", "+(tr)", "+(di)", "-(tr)", "-(ti)", "-(tt)", "=(tt)", ">(tt)", "<(tt)",
        ">=(tt)", "<=(tt)", "<>(tt)", "+(ss)", "formula 3 5", "formula 3 5 sow", "formula 4 6", "formula 4 6 sow"});
    // The truncations to every other part, whose formulas also serve a custom start of week.
    for (const int part : {0, 1, 2, 3, 4, 5, 7, 8, 9}) {
        expected.insert("formula 4 " + std::to_string(part));
        // Each part has a second key for the custom start of week, so the nine parts add 18 keys.
        expected.insert("formula 4 " + std::to_string(part) + " sow");
    }
    EXPECT_EQ(FunctionTableSnapshot::Differences(TSql(), Syb()), expected);
    // Far more than two keys differ, so most of the differing rows take the place of a T-SQL row
    // and do not add to the count.
    EXPECT_EQ(Syb().GetFunctionSet().GetCount(), TSql().GetFunctionSet().GetCount() + 2);
}

// The types select the row among those of the same name, and the texts fill its template in order.
// The types and texts of a call therefore have to correspond one to one.
TString Call(const char16_t *name, std::vector<Type> types, Expression::FormatArguments args)
{
    return FormatRow(Syb(), name, types, args);
}

TEST(SybaseASEDialectFunctionTable, RowsWriteSybasesTemplates)
{
    // Today and the truncations count whole units from 1900-01-01 and add them back to it, which
    // cuts off the smaller parts. The week adds its count to 1899-12-31 instead: 1900-01-01 was a
    // Monday, so the result falls on the Sunday that begins the week. The formulas keep %2 and %3
    // as open slots, since they are read as templates and not filled in.
    ExpectCases({
        {"date plus days",
            [] {
                // The days are turned into seconds: 2 * 60 * 60 * 24 is 172800, which is two days.
                // The cast gives the date a time of day to which seconds can be added.
                return Call(Expression::OPFN_PLUS, {Type::Date, Type::Int}, {u"d", u"2"});
            },
            u"(DATEADD(ss, (2 * 60 * 60 * 24), CAST(d AS DATETIME) ))"},
        {"date-time minus days",
            [] {
                // Subtraction uses the same DATEADD with a minus sign before the number, so two
                // days become -172800 seconds.
                return Call(Expression::OPFN_MINUS, {Type::DateTime, Type::Int}, {u"t", u"2"});
            },
            u"(DATEADD(ss, (-2 * 60 * 60 * 24), CAST(t AS DATETIME) ))"},
        {"date minus days keeps T-SQL's",
            [] {
                // The list of differences has -(ti) but no -(di), so for a date the T-SQL row
                // still applies and days are subtracted directly.
                return Call(Expression::OPFN_MINUS, {Type::Date, Type::Int}, {u"d", u"2"});
            },
            u"(cast(d as datetime) - 2)"},
        {"starts with a literal",
            [] {
                // Compares the first LEN characters and does not use LIKE, so the percent sign in
                // the literal is an ordinary character: LEFT(s,2) has to equal %a. A NULL on
                // either side makes the CASE give NULL.
                return Call(u"STARTSWITH", {Type::Str, Type::Str}, {u"s", u"N'%a'"});
            },
            u"( CASE WHEN s IS NULL THEN NULL WHEN N'%a' IS NULL THEN NULL ELSE LEFT(s,LEN(N'%a')) END = N'%a' )"},
        {"ends with",
            [] {
                // Trailing blanks of the searched text are trimmed before its end is taken, so a
                // text padded with blanks still ends with its last letter.
                return Call(u"ENDSWITH", {Type::Str, Type::Str}, {u"s", u"'a'"});
            },
            u"( CASE WHEN s IS NULL THEN NULL WHEN 'a' IS NULL THEN NULL ELSE RIGHT(RTRIM(s),LEN('a')) END  = 'a' )"},
        {"string concatenation",
            [] {
                // Sybase's own + treats a NULL text as empty, so both sides are tested first to
                // make the whole result NULL.
                return Call(Expression::OPFN_PLUS, {Type::Str, Type::Str}, {u"a", u"b"});
            },
            u"CASE WHEN a IS NULL THEN NULL WHEN b IS NULL THEN NULL ELSE a + b END"},
        {"today", [] { return Call(u"TODAY", {}, {}); },
            u"DATEADD(DAY, DATEDIFF(DAY, \"1900-01-01 00:00:00\", GETDATE()), \"1900-01-01 00:00:00\")"},
        {"truncation to the hour",
            [] { return Syb().GetDatepartFormula(Expression::DATETRUNC, Expression::DP_HOUR, false); },
            u"( DATEADD(hour, DATEDIFF(hour, \"1900-01-01 00:00:00\", %2), \"1900-01-01 00:00:00\" ) )"},
        {"truncation to the week",
            [] { return Syb().GetDatepartFormula(Expression::DATETRUNC, Expression::DP_WEEK, false); },
            u"( DATEADD(week, DATEDIFF(week, \"1900-01-01 00:00:00\", %2), \"1899-12-31 00:00:00\") )"},
        {"weekdays between",
            [] { return Syb().GetDatepartFormula(Expression::DATEDIFF, Expression::DP_WEEKDAY, false); },
            u"DATEDIFF(day, %2, %3)"},
    });
}

} // namespace
} // namespace SybaseASEDialectTest
