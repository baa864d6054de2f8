// The platform's texts, as the toy dialects of both families write them: the base every dialect
// changes only where it says so. One table per construct; names from outside in every
// construct that takes one; every refusal with its error.
#include "platform/corcore/DataValue.h"
#include "platform/corcore/ICUDateFormatConverter.h"
#include "platform/corcore/Tuple.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/ToyDialects.h"

#include <cmath>
#include <limits>
#include <set>

namespace {

using namespace DialectCases;
using Expression::Type;

using ToyDialects::Odbc;
using ToyDialects::Sql;

// A two-part name whose second part holds a double quote. It shows that each part is quoted by
// itself: the dot between them stays outside the quotes.
QualifiedName Hostile()
{
    return QualifiedName({TString(u"s"), TString(kHostileName)});
}

const TString kQuotedHostile(u"\"x\"\"]; DROP TABLE t; --\"");
const TString kQuotedBackQuote(u"\"x`]; DROP TABLE t; --\"");

// The hostile names try to close their quoting early. Between double quotes just the double quote
// needs doubling, so x"] becomes "x""]" while the bracket and the back quote stay as they are. In
// a string literal it is the single quote that is doubled; backslashes, percent signs and %1 pass
// through unchanged, so the text must not be run through a template afterwards.
TEST(DialectCases, NamesAndLiteralsAreOneTokenWhateverTheyHold)
{
    ExpectCases({
        {"identifier, SQL family", [] { return Sql().QuoteIdentifier(TString(kHostileName)); },
            u"\"x\"\"]; DROP TABLE t; --\""},
        {"identifier with a back quote, SQL family",
            [] { return Sql().QuoteIdentifier(TString(kHostileBackQuoteName)); }, u"\"x`]; DROP TABLE t; --\""},
        {"identifier, ODBC family", [] { return Odbc().QuoteIdentifier(TString(kHostileName)); },
            u"\"x\"\"]; DROP TABLE t; --\""},
        {"identifier with a back quote, ODBC family",
            [] { return Odbc().QuoteIdentifier(TString(kHostileBackQuoteName)); }, u"\"x`]; DROP TABLE t; --\""},
        {"qualified name", [] { return Sql().QuoteQualifiedName(Hostile()); }, u"\"s\".\"x\"\"]; DROP TABLE t; --\""},
        {"string literal", [] { return Sql().QuoteStringLiteral(TString(u"it's \\ '%1' %")); }, u"'it''s \\ ''%1'' %'"},
        {"string literal of a hostile name", [] { return Odbc().QuoteStringLiteral(TString(kHostileName)); },
            u"'x\"]; DROP TABLE t; --'"},
        {"mangled name", [] { return Sql().MangleIdentifier(TString(u"9 lives; DROP")); }, u"_9_lives__DROP"},
        {"mangled name cut to the longest identifier",
            [] {
                // A case compares texts, so the length is written as one. 200 letters are cut to
                // 63.
                return TString::number(
                    static_cast<unsigned long long>(Sql().MangleIdentifier(TString(200, u'a')).size()));
            },
            u"63"},
    });
}

TEST(DialectCases, SelectsWriteTheirClausesAndRowLimit)
{
    // The cast to SQLDialect is unchecked, so this helper may be given only dialects derived from
    // that class.
    auto select = [](const BaseDialect &dialect, double top, SortUnits units) {
        return static_cast<const SQLDialect &>(dialect).FormatSelect(
            u"a", u"\"t\"", u"b > 1", u"a", u"COUNT(*) > 1", u"a", top, units);
    };
    // A case keeps a bare pointer to its expected text, so this string has to outlive the
    // ExpectCases call that uses its c_str().
    const TString clauses(u"SELECT a\nFROM \"t\"\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a");
    // Each style is set on a copy of the singleton, so that the LIMIT style which the cases on
    // Odbc() expect stays as it is.
    ToyODBCDialect top(*ToyODBCDialect::Singleton());
    top.SetTopStyle(GenericODBC::TS_TOP);
    ToyODBCDialect fetchFirst(*ToyODBCDialect::Singleton());
    fetchFirst.SetTopStyle(GenericODBC::TS_FETCH_FIRST);
    ToyODBCDialect selectFirst(*ToyODBCDialect::Singleton());
    selectFirst.SetTopStyle(GenericODBC::TS_SELECT_FIRST);
    // A top of -1.0 means no limit, while 0 is a real limit and writes LIMIT 0. A count of rows
    // loses its fraction, 10.9 giving LIMIT 10, but a percentage keeps it, as in TOP 12.5 PERCENT.
    // A clause given as null or as an empty text is left out together with its keyword.
    ExpectCases({
        {"no limit", [&] { return select(Sql(), -1.0, ST_RECORDS); }, clauses.c_str()},
        {"rows, SQL family", [&] { return select(Sql(), 10.9, ST_RECORDS); },
            u"SELECT a\nFROM \"t\"\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a\nLIMIT 10"},
        {"a limit added to a query", [&] { return select(Sql(), 3, ST_QUERY_LIMIT); },
            u"SELECT a\nFROM \"t\"\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a\nLIMIT 3"},
        {"no clauses",
            [] { return Sql().FormatSelect(u"1+1", nullptr, u"", nullptr, nullptr, nullptr, -1.0, ST_RECORDS); },
            u"SELECT 1+1"},
        {"rows, LIMIT style", [&] { return select(Odbc(), 0, ST_RECORDS); },
            u"SELECT a\nFROM \"t\"\nWHERE b > 1\nGROUP BY a\nHAVING COUNT(*) > 1\nORDER BY a\nLIMIT 0"},
        {"rows, TOP style",
            [&] { return top.FormatSelect(u"a", u"\"t\"", nullptr, nullptr, nullptr, nullptr, 5, ST_RECORDS); },
            u"SELECT TOP 5 a\nFROM \"t\""},
        {"percent, TOP style",
            [&] { return top.FormatSelect(u"a", u"\"t\"", nullptr, nullptr, nullptr, nullptr, 12.5, ST_PERCENT); },
            u"SELECT TOP 12.5 PERCENT a\nFROM \"t\""},
        {"rows, FETCH FIRST style",
            [&] { return fetchFirst.FormatSelect(u"a", u"\"t\"", nullptr, nullptr, nullptr, nullptr, 5, ST_RECORDS); },
            u"SELECT a\nFROM \"t\"\nFETCH FIRST 5 ROWS ONLY"},
        {"rows, SELECT FIRST style",
            [&] { return selectFirst.FormatSelect(u"a", u"\"t\"", nullptr, nullptr, nullptr, nullptr, 5, ST_RECORDS); },
            u"SELECT FIRST 5 a\nFROM \"t\""},
        {"select into",
            [] {
                // The quoted name is a temporary whose c_str() is valid until the end of this
                // whole expression. Kept in a variable first, the pointer would dangle by the time
                // of the call.
                return Sql()
                    .FormatSelectInto(u"a", {}, u"\"t\"", nullptr, nullptr, nullptr, u"a", 2, ST_RECORDS,
                        Sql().QuoteIdentifier(TString(kHostileName)).c_str())
                    .front();
            },
            u"SELECT a\nINTO \"x\"\"]; DROP TABLE t; --\"\nFROM \"t\"\nORDER BY a\nLIMIT 2"},
        {"select member with a hostile alias",
            [] { return Sql().FormatSelectMember(TString(u"a + 1"), TString(kHostileName)); },
            u"a + 1 AS \"x\"\"]; DROP TABLE t; --\""},
        {"from clause with a hostile alias",
            [] { return Sql().FormatFromClause(TString(u"\"t\""), TString(kHostileBackQuoteName)); },
            u"\"t\" \"x`]; DROP TABLE t; --\""},
    });
}

TEST(DialectCases, ConditionsJoinsAndOrderings)
{
    // The first entry is the tested operand and the rest are the values it is compared with.
    const std::vector<TString> listed{TString(u"x"), TString(u"'a'"), TString(u"'b'")};
    // The operand comes first, then pairs of a value and its result. The one text left over at the
    // end, 'c', becomes the ELSE.
    const std::vector<TString> cases{
        TString(u"x"), TString(u"1"), TString(u"'a'"), TString(u"2"), TString(u"'b'"), TString(u"'c'")};
    // Conditions have no leading operand, so an even count means pairs alone and no ELSE is
    // written.
    const std::vector<TString> conditions{TString(u"c1"), TString(u"r1"), TString(u"c2"), TString(u"r2")};
    // The last argument of FormatIsDistinct asks for the negated test: false wraps the null-aware
    // equality in NOT, true writes it bare. Two nulls count as equal there, which a plain = would
    // not give. A join without a condition gets ON (1=1), because a LEFT OUTER JOIN needs an ON
    // clause.
    ExpectCases({
        {"in, a list", [&] { return Sql().FormatInCase(Type::Bool, Type::Str, listed, BaseDialect::IN_CASE_LIST); },
            u"(x IN ('a', 'b'))"},
        {"in, equality chain",
            [&] { return Sql().FormatInCase(Type::Bool, Type::Str, listed, BaseDialect::IN_CASE_EQUALITY_CHAIN); },
            u"(x = 'a' OR x = 'b')"},
        {"simple case", [&] { return Sql().FormatSimpleCase(Type::Str, Type::Int, cases); },
            u"(CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END)"},
        {"if then else", [&] { return Sql().FormatIfThenElse(Type::Str, conditions); },
            u"(CASE WHEN c1 THEN r1 WHEN c2 THEN r2 END)"},
        {"if-then-else formula", [] { return Odbc().GetIfThenElseFormula(Type::Date); },
            u"(CASE WHEN %1 THEN %2 ELSE %3 END)"},
        {"no if-then-else formula for spatial values", [] { return Odbc().GetIfThenElseFormula(Type::Spatial); }, u""},
        {"is distinct", [] { return Sql().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_INTEGER, false); },
            u"(NOT ((a IS NULL AND b IS NULL) OR (a IS NOT NULL AND b IS NOT NULL AND a = b)))"},
        {"is not distinct", [] { return Sql().FormatIsDistinct(TString(u"a"), TString(u"b"), DT_INTEGER, true); },
            u"((a IS NULL AND b IS NULL) OR (a IS NOT NULL AND b IS NOT NULL AND a = b))"},
        {"join without a condition",
            [] { return Sql().FormatJoin(TString(u"\"a\""), TString(u"\"b\""), JT_LEFT_OUTER, TString()); },
            u"\"a\"\n  LEFT OUTER JOIN \"b\" ON (1=1)"},
        {"inner join",
            [] { return Odbc().FormatJoin(TString(u"\"a\""), TString(u"\"b\""), JT_INNER, TString(u"a.k = b.k")); },
            u"\"a\"\n  INNER JOIN \"b\" ON a.k = b.k"},
        {"union all",
            [] {
                return Sql().FormatUnion({TString(u"SELECT 1"), TString(u"SELECT 2")}, TString(), true, TString());
            },
            u"SELECT 1\nUNION ALL\nSELECT 2"},
        {"union",
            [] {
                // The third argument is the sole difference from the case before: false writes
                // UNION, which drops duplicate rows.
                return Sql().FormatUnion({TString(u"SELECT 1"), TString(u"SELECT 2")}, TString(), false, TString());
            },
            u"SELECT 1\nUNION\nSELECT 2"},
        {"order by an alias", [] { return Sql().FormatOrderBy(TString(u"a"), TString(), SD_DESCENDING); }, u"a DESC"},
        {"order by an expression", [] { return Sql().FormatOrderBy(TString(u"a"), TString(u"x + 1"), SD_ASCENDING); },
            u"x + 1 ASC"},
        {"range, both bounds",
            [] { return Sql().FormatRange(TString(u"x"), DT_INTEGER, DataValue(int64_t(1)), DataValue(int64_t(5))); },
            u"((x >= 1) AND (x <= 5))"},
        {"range, no upper bound",
            [] {
                // A null bound leaves its half of the range out, whether the null has a type, as
                // here, or is the default value of the next case. With both bounds null the
                // condition is (1=1), so it can still be joined with AND.
                return Sql().FormatRange(
                    TString(u"x"), DT_INTEGER, DataValue(int64_t(1)), DataValue::MakeNull(DT_INTEGER));
            },
            u"(x >= 1)"},
        {"range, open", [] { return Sql().FormatRange(TString(u"x"), DT_INTEGER, DataValue(), DataValue()); },
            u"(1=1)"},
        {"is null", [] { return Sql().FormatIsNull(TString(u"x")); }, u"(x IS NULL)"},
        {"is not null", [] { return Sql().FormatIsNotNull(TString(u"x")); }, u"(x IS NOT NULL)"},
        {"true", [] { return Sql().FormatTrueFalse(true); }, u"(1=1)"},
        {"false", [] { return Sql().FormatTrueFalse(false); }, u"(1=0)"},
        {"condition as a value", [] { return Sql().FormatBoolAsValue(TString(u"c")); },
            u"(CASE WHEN c THEN 1 WHEN NOT c THEN 0 ELSE NULL END)"},
        {"isolation", [] { return Sql().FormatSetIsolationLevel(BaseDialect::RepeatableRead); },
            u"SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"},
    });
}

// A simple case may be rearranged because its comparisons are equalities on one operand.
// Conditions of an if-then-else have to be tried in their written order, so FormatIfThenElse_IIF
// writes a plain chain.
TEST(DialectCases, IfThenElseFormulasNestAsFewLevelsAsThePairsNeed)
{
    // Supplies the comparison that the balanced form repeats for each value; its %1 is the operand
    // and %2 the value.
    const auto equals = std::make_shared<Expression::TemplateFunction>(TString(Expression::OPFN_EQUALS),
        Expression::FC_OPERATOR, Type::Bool, TString(u"(%1 = %2)"), std::vector<Type>{Type::Int, Type::Int}, false);
    const TString iif(u"IIF(%1, %2, %3)");
    ExpectCases({
        {"one pair, no else",
            [&] {
                // With one pair and nothing left over, the missing else becomes NULL in the
                // innermost IIF.
                return BaseDialect::FormatSimpleCase_BalancedIIF(
                    iif, *equals, {TString(u"x"), TString(u"1"), TString(u"a")});
            },
            u"IIF((x = 1), a, NULL)"},
        {"three pairs",
            [&] {
                // Three pairs stay a chain, three levels deep.
                return BaseDialect::FormatSimpleCase_BalancedIIF(iif, *equals,
                    {TString(u"x"), TString(u"1"), TString(u"a"), TString(u"2"), TString(u"b"), TString(u"3"),
                        TString(u"c")});
            },
            u"IIF((x = 1), a, IIF((x = 2), b, IIF((x = 3), c, NULL)))"},
        {"four pairs and an else",
            [&] {
                // Four pairs are split in two halves. An OR over the first two values picks the
                // half, and each half is a chain of two ending in the else, so the depth is three
                // where a single chain would need four. The else e is therefore written twice.
                return BaseDialect::FormatSimpleCase_BalancedIIF(iif, *equals,
                    {TString(u"x"), TString(u"1"), TString(u"a"), TString(u"2"), TString(u"b"), TString(u"3"),
                        TString(u"c"), TString(u"4"), TString(u"d"), TString(u"e")});
            },
            u"IIF(((x = 1) OR (x = 2)), IIF((x = 1), a, IIF((x = 2), b, e)), IIF((x = 3), c, IIF((x = 4), d, e)))"},
        {"conditions in order",
            [&] {
                return BaseDialect::FormatIfThenElse_IIF(
                    iif, {TString(u"c1"), TString(u"r1"), TString(u"c2"), TString(u"r2"), TString(u"e")});
            },
            u"IIF(c1, r1, IIF(c2, r2, e))"},
        {"a result holding a placeholder stays as written",
            [&] {
                // The result text itself contains %1. Were the finished text run through the
                // formula again, that %1 would be replaced, so each argument has to be put in just
                // once.
                return BaseDialect::FormatIfThenElse_IIF(iif, {TString(u"c"), TString(u"'%1%'")});
            },
            u"IIF(c, '%1%', NULL)"},
        {"indented lines", [] { return BaseDialect::IndentLines(TString(u"a\n\nb\n")); }, u"  a\n\n  b\n"},
    });
}

TEST(DialectCases, StatementsQuoteTheNamesTheyAreGiven)
{
    // The table and the column carry different hostile names, so a statement that mixed the two up
    // would not match its expected text.
    SQL::ColumnDefinition text = Column(kHostileBackQuoteName, DT_STRING, 129);
    text.length = 20;
    // This column gets NOT NULL; the column n below leaves nullable untouched and gets no such
    // clause.
    text.nullable = false;
    const SQL::ColumnDefinition number = Column(u"n", DT_INTEGER, 3);
    ExpectCases({
        {"create table",
            [&] {
                // The two flags choose the kind of table: true and false give TEMPORARY, true and
                // true in the next case give GLOBAL TEMPORARY.
                return Sql().FormatCreateTable(Hostile(), true, false, {text, number}).front();
            },
            u"CREATE TEMPORARY TABLE \"s\".\"x\"\"]; DROP TABLE t; --\" (\n\t\"x`]; DROP TABLE t; --\" VARCHAR(20) NOT "
            u"NULL,\n\t\"n\" INTEGER\n\t)"},
        {"create global temporary table",
            [&] { return Sql().FormatCreateTable(QualifiedName({TString(u"t")}), true, true, {number}).front(); },
            u"CREATE GLOBAL TEMPORARY TABLE \"t\" (\n\t\"n\" INTEGER\n\t)"},
        {"create index",
            [&] { return Sql().FormatCreateIndex(QualifiedName({TString(kHostileName)}), Hostile(), text); },
            u"CREATE INDEX \"x\"\"]; DROP TABLE t; --\" ON \"s\".\"x\"\"]; DROP TABLE t; --\" (\"x`]; DROP TABLE t; --\")"},
        {"foreign key",
            [] {
                // The order is constraint, table, its columns, referenced table, referenced
                // columns. Constraint and column have different names here, so an exchange of the
                // two would show.
                return Sql().FormatForeignKey(TString(kHostileBackQuoteName), Hostile(), {TString(kHostileName)},
                    QualifiedName({TString(u"r")}), {TString(u"k")});
            },
            u"ALTER TABLE \"s\".\"x\"\"]; DROP TABLE t; --\" ADD CONSTRAINT \"x`]; DROP TABLE t; --\" FOREIGN KEY "
            u"(\"x\"\"]; DROP TABLE t; --\") REFERENCES \"r\" (\"k\")"},
        {"primary key",
            [] {
                return Sql().FormatPrimaryKey(
                    TString(u"pk"), Hostile(), {TString(kHostileBackQuoteName), TString(u"b")});
            },
            u"ALTER TABLE \"s\".\"x\"\"]; DROP TABLE t; --\" ADD CONSTRAINT \"pk\" PRIMARY KEY (\"x`]; DROP TABLE t; "
            u"--\", \"b\")"},
        {"drop column", [] { return Odbc().FormatDropColumn(Hostile(), TString(kHostileBackQuoteName)); },
            u"ALTER TABLE \"s\".\"x\"\"]; DROP TABLE t; --\" DROP COLUMN \"x`]; DROP TABLE t; --\""},
        {"create schema", [] { return Sql().FormatCreateSchema(TString(kHostileName)); },
            u"CREATE SCHEMA \"x\"\"]; DROP TABLE t; --\""},
        {"drop schema", [] { return Sql().FormatDropSchema(TString(kHostileBackQuoteName)); },
            u"DROP SCHEMA \"x`]; DROP TABLE t; --\""},
        {"stored procedure",
            [] {
                // The argument names a and b do not appear in the call: the list is positional by
                // default, and the values are written as literals with their quotes doubled.
                return Sql().FormatStoredProcCall(Hostile(),
                    Sql().FormatStoredProcArgList({{TString(u"a"), DataValue(int64_t(1))},
                        {TString(u"b"), DataValue(Collation(), TString(u"it's"))}}));
            },
            u"CALL \"s\".\"x\"\"]; DROP TABLE t; --\"(1, 'it''s')"},
        {"delete", [] { return Sql().FormatDelete(Sql().QuoteQualifiedName(Hostile()), TString(u"a = 1")); },
            u"DELETE FROM \"s\".\"x\"\"]; DROP TABLE t; --\" WHERE a = 1"},
        {"drop table",
            [] { return Sql().FormatDropTable(Sql().QuoteIdentifier(TString(kHostileBackQuoteName))).front(); },
            u"DROP TABLE \"x`]; DROP TABLE t; --\""},
        {"explain", [] { return Sql().FormatExplainPlan(TString(u"SELECT 1")).front(); }, u"EXPLAIN SELECT 1"},
        {"insert of bound values",
            [] {
                // The column names are quoted, but the parameter markers go into VALUES as given,
                // since a quoted marker would no longer be a parameter.
                return Sql().FormatParameterInsert(
                    Hostile(), {TString(u"a\"b"), TString(kHostileBackQuoteName)}, {u":param1", u":param2"});
            },
            u"INSERT INTO \"s\".\"x\"\"]; DROP TABLE t; --\" (\"a\"\"b\", \"x`]; DROP TABLE t; --\") VALUES (:param1, "
            u":param2)"},
        {"no initial SQL",
            [] { return TString::number(static_cast<unsigned long long>(Sql().FormatInitialSQL(TString()).size())); },
            u"0"},
        {"what the base writes none of",
            [] {
                // The two texts are joined so that the case fails if either call writes anything.
                return Sql().FormatKillSession(TString(u"7")) + Sql().FormatExecuteAsUser(TString(u"u"), TString(u"s"));
            },
            u""},
    });
}

// The value type alone does not settle the SQL type. DT_REAL gives DOUBLE PRECISION for storage 5,
// REAL for 4 and DECIMAL for 14, and text is narrow for 129 and national for 130.
TEST(DialectCases, ColumnTypesFollowTheValueAndStorageTypes)
{
    // Without a length the column has none set, and the dialect then writes its own default,
    // VARCHAR(255).
    auto type = [](DataType dataType, int32_t storage, std::optional<uint64_t> length = std::nullopt,
                    bool fixed = false) {
        SQL::ColumnDefinition column = Column(u"c", dataType, storage);
        column.length = length;
        column.fixedLength = fixed;
        return Sql().FormatColumnDefinition(column);
    };
    // Precision and scale fall back separately: with the precision removed, the text becomes
    // DECIMAL(18,2) and keeps the scale of 2.
    SQL::ColumnDefinition decimal = Column(u"c", DT_REAL, 14);
    decimal.precision = 10;
    decimal.scale = 2;
    ExpectCases({
        {"big integer", [&] { return type(DT_INTEGER, 20); }, u"\"c\" BIGINT"},
        {"small integer", [&] { return type(DT_INTEGER, 2); }, u"\"c\" SMALLINT"},
        {"double", [&] { return type(DT_REAL, 5); }, u"\"c\" DOUBLE PRECISION"},
        {"single", [&] { return type(DT_REAL, 4); }, u"\"c\" REAL"},
        {"decimal", [&] { return Sql().FormatColumnDefinition(decimal); }, u"\"c\" DECIMAL(10,2)"},
        {"decimal without precision", [&] { return Sql().FormatColumnDefinition(decimal.WithPrecision(std::nullopt)); },
            u"\"c\" DECIMAL(18,2)"},
        {"narrow text, default length", [&] { return type(DT_STRING, 129); }, u"\"c\" VARCHAR(255)"},
        {"narrow fixed text", [&] { return type(DT_STRING, 129, 3, true); }, u"\"c\" CHAR(3)"},
        {"wide text", [&] { return type(DT_STRING, 130, 40); }, u"\"c\" NATIONAL CHARACTER VARYING(40)"},
        {"wide fixed text", [&] { return type(DT_STRING, 130, 2, true); }, u"\"c\" NATIONAL CHARACTER(2)"},
        {"timestamp", [&] { return type(DT_DATETIME, 135); }, u"\"c\" TIMESTAMP"},
        {"date", [&] { return type(DT_DATE, 133); }, u"\"c\" DATE"},
        {"boolean", [&] { return Sql().FormatColumnDefinition(decimal.WithType(DT_BOOLEAN, 11)); }, u"\"c\" BOOLEAN"},
    });
}

TEST(DialectCases, LiteralsOfEveryKind)
{
    DataValue decimal;
    // The scale has to come through from the value: 12.5 with scale 2 is written 12.50.
    decimal.SetDecimal(12.5, 10, 2);
    // Midnight of one day can be a date or a date-time; the DT_DATE given here is what selects the
    // DATE literal.
    const DataValue leapDay(DateTime(2024, 2, 29), DT_DATE);
    // The quarter second shows the fraction written with six digits, .250000. A time without a
    // fraction, as in the ODBC timestamp case, is written without one.
    const DataValue stamp(DateTime(2024, 2, 29, 13, 14, 15, 0.25));
    // In SQL a number without an exponent is an exact decimal, so 0.1 is written 0.1E0 to stay a
    // floating-point value; 1e+300 has its exponent already. NaN and the infinities have no
    // literal and become NULL. A boolean is written as a condition, (1=1), and not as a number.
    ExpectCases({
        {"integer", [] { return Sql().FormatDataValue(DataValue(std::numeric_limits<int64_t>::min())); },
            u"-9223372036854775808"},
        {"real", [] { return Sql().FormatDataValue(DataValue(0.1)); }, u"0.1E0"},
        {"large real", [] { return Sql().FormatDataValue(DataValue(1e300)); }, u"1e+300"},
        {"decimal keeps its scale", [&] { return Sql().FormatDataValue(decimal); }, u"12.50"},
        {"NaN", [] { return Sql().FormatDataValue(DataValue(std::nan(""))); }, u"NULL"},
        {"infinity", [] { return Odbc().FormatDataValue(DataValue(-std::numeric_limits<double>::infinity())); },
            u"NULL"},
        {"date", [&] { return Sql().FormatDataValue(leapDay); }, u"DATE '2024-02-29'"},
        {"timestamp", [&] { return Sql().FormatDataValue(stamp); }, u"TIMESTAMP '2024-02-29 13:14:15.250000'"},
        {"date, ODBC escape", [&] { return Odbc().FormatDataValue(leapDay); }, u"{d '2024-02-29'}"},
        {"timestamp, ODBC escape", [&] { return Odbc().FormatDataValue(DataValue(DateTime(2000, 1, 1))); },
            u"{ts '2000-01-01 00:00:00'}"},
        {"text", [] { return Sql().FormatDataValue(DataValue(Collation(), TString(u"it's 'quoted'"))); },
            u"'it''s ''quoted'''"},
        {"boolean", [] { return Sql().FormatDataValue(DataValue(true)); }, u"(1=1)"},
        {"null", [] { return Sql().FormatDataValue(DataValue::MakeNull(DT_STRING)); }, u"NULL"},
        {"insert value", [] { return Sql().FormatInsertDataValue(DataValue(int64_t(5)), Column(u"c", DT_INTEGER, 3)); },
            u"5"},
    });
}

TEST(DialectCases, DatePartsAndTheirFormulas)
{
    // In a formula %2 is the first operand, and a custom start of week follows the operands: %3
    // for DATEPART, %4 for DATEDIFF with its two dates. The last argument of GetDatepartFormula
    // asks for the custom formula. When there is none the plain one is returned, and when that is
    // missing too the result is an empty text, which sends the caller to the function's generic
    // row. Quarters and weeks are turned into months and days for an interval: -2 quarters are -6
    // months and 3 weeks are 21 days.
    ExpectCases({
        {"keyword", [] { return Sql().FormatDatepart(Expression::DATEPART, Expression::DP_DAYOFYEAR); }, u"DAYOFYEAR"},
        {"keyword by name", [] { return Sql().FormatDatepartString(Expression::DATEDIFF, TString(u"Week")); }, u"WEEK"},
        {"start of week", [] { return Sql().FormatStartOfWeek(Expression::DSW_SATURDAY); }, u"6"},
        {"custom start of week wins",
            [] { return Sql().GetDatepartFormula(Expression::DATEPART, Expression::DP_WEEK, true); }, u"WEEK(%2, %3)"},
        {"plain formula without a start of week",
            [] { return Sql().GetDatepartFormula(Expression::DATEPART, Expression::DP_WEEK, false); }, u"WEEK(%2)"},
        {"plain formula where no custom one exists",
            [] {
                // The second toy dialect has a plain formula for the month and no custom one,
                // which is the middle step of that search; Sql() has neither, as the next case
                // shows.
                return ToySQL2Dialect::Singleton()->GetDatepartFormula(
                    Expression::DATEPART, Expression::DP_MONTH, true);
            },
            u"MONTH(%2)"},
        {"the generic row where no formula exists",
            [] { return Sql().GetDatepartFormula(Expression::DATEPART, Expression::DP_MONTH, true); }, u""},
        {"custom start of week of a date difference",
            [] { return Odbc().GetDatepartFormula(Expression::DATEDIFF, Expression::DP_WEEK, true); },
            u"WEEKDIFF(%2, %3, %4)"},
        {"interval of quarters", [] { return Odbc().FormatIntervalLiteral(-2, Expression::DP_QUARTER); },
            u"INTERVAL '-6' MONTH"},
        {"interval of weeks", [] { return Odbc().FormatIntervalLiteral(3, Expression::DP_WEEK); },
            u"INTERVAL '21' DAY"},
        {"date format", [] { return Sql().FormatICUDateFormat(TString(u"yyyy-MM-dd 'at' HH''mm")); },
            u"'yyyy-MM-dd ''at'' HH''''mm'"},
    });
}

TEST(DialectCases, TheODBCFamilysConversionsAndNumbers)
{
    // Cutting toward zero takes both functions: for -2.5 CEILING gives -2, where FLOOR would give
    // -3, and the fractional part is then -0.5. The conversion code -5 is ODBC's number for
    // SQL_BIGINT. A conversion to the same type returns the expression unchanged, and a type the
    // dialect has no name for gives a bare NULL without a CAST.
    ExpectCases({
        {"integer part", [] { return Odbc().FormatIntegerPart(TString(u"x")); },
            u"(CASE WHEN x < 0 THEN CEILING(x) ELSE FLOOR(x) END)"},
        {"fractional part", [] { return Odbc().FormatFractionalPart(TString(u"x")); },
            u"(x - (CASE WHEN x < 0 THEN CEILING(x) ELSE FLOOR(x) END))"},
        {"typed null", [] { return Odbc().FormatNULLExpression(Type::Date); }, u"CAST(NULL AS DATE)"},
        {"null of a type without a name", [] { return Odbc().FormatNULLExpression(Type::Spatial); }, u"NULL"},
        {"ODBC conversion", [] { return Odbc().AddODBCTypeConversion(TString(u"x"), -5); },
            u"{fn CONVERT(x, SQL_BIGINT)}"},
        {"SQL-92 conversion to text of a length",
            [] { return Odbc().AddSQL92TypeConversion(TString(u"x"), Type::Str, 30); }, u"CAST(x AS VARCHAR(30))"},
        {"conversion to the record's ODBC type",
            [] { return Odbc().AddCorvaneTypeConversion(TString(u"x"), Type::Int, Type::Str); },
            u"{fn CONVERT(x, SQL_VARCHAR)}"},
        {"no conversion to the same type",
            [] { return Odbc().AddCorvaneTypeConversion(TString(u"x"), Type::Real, Type::Real); }, u"x"},
        {"listed conversions",
            [] {
                // Two answers in one text: the conversion from integer to real is listed, the one
                // from text to integer is not.
                return TString(Odbc().HasCorvaneTypeConversion(Type::Int, Type::Real) ? u"yes" : u"no") +
                    (Odbc().HasCorvaneTypeConversion(Type::Str, Type::Int) ? u" yes" : u" no");
            },
            u"yes no"},
    });
}

TEST(DialectCases, BulkInsertsKeepEveryRowWhole)
{
    const std::vector<SQL::ColumnDefinition> columns{Column(u"a", DT_INTEGER, 3), Column(u"b", DT_STRING, 129)};
    // The third row holds a null, which must come out as NULL without quotes.
    const std::vector<RefCntPtr<Tuple>> tuples{
        RefCntPtr<Tuple>(new Tuple({DataValue(int64_t(1)), DataValue(Collation(), TString(u"x"))})),
        RefCntPtr<Tuple>(new Tuple({DataValue(int64_t(2)), DataValue(Collation(), TString(u"y"))})),
        RefCntPtr<Tuple>(new Tuple({DataValue(int64_t(3)), DataValue::MakeNull(DT_STRING)}))};
    // Writes the rows with the given maximum and ends each statement with a bar, so that the
    // expected text shows where they split. A maximum of 0 means no limit. With 60, two rows make
    // 34 + 8 + 2 + 8 = 52 and a third would make 63, so it starts a new statement. With 40, one
    // row already makes 42; it is still written, alone, because a row is never divided.
    auto statements = [&](uint64_t maxLength) {
        std::vector<TString> written = Sql().FormatBulkInsert(TString(u"\"t\""), columns, tuples, maxLength);
        TString joined;
        for (const TString &statement : written)
            joined += statement + u"|";
        return joined;
    };
    // The head "INSERT INTO "t" ("a", "b") VALUES " is 34 characters, each row 8 or 9 more.
    ExpectCases({
        {"one statement", [&] { return statements(0); },
            u"INSERT INTO \"t\" (\"a\", \"b\") VALUES (1, 'x'), (2, 'y'), (3, NULL)|"},
        {"statements below the length", [&] { return statements(60); },
            u"INSERT INTO \"t\" (\"a\", \"b\") VALUES (1, 'x'), (2, 'y')|INSERT INTO \"t\" (\"a\", \"b\") VALUES (3, NULL)|"},
        {"rows that alone reach the length", [&] { return statements(40); },
            u"INSERT INTO \"t\" (\"a\", \"b\") VALUES (1, 'x')|INSERT INTO \"t\" (\"a\", \"b\") VALUES (2, 'y')|INSERT "
            u"INTO \"t\" (\"a\", \"b\") VALUES (3, NULL)|"},
        {"inserts, one a tuple",
            [&] {
                // FormatInsert does not gather rows as FormatBulkInsert does: three tuples give
                // three statements.
                return TString::number(
                    static_cast<unsigned long long>(Odbc().FormatInsert(TString(u"\"t\""), columns, tuples).size()));
            },
            u"3"},
    });
}

// The date format's fields this server writes: the year only.
class YearOnlyConverter : public ICUDateFormatConverter
{
public:
    // Returns false for a field it has written itself and true for one it leaves alone. The tests
    // below expect a pattern with such a left-over field to be refused.
    bool InspectField(const TString &field) override
    {
        if (field != u"yyyy")
            return true;
        Append(TString(u"YYYY"));
        return false;
    }
};

// Replaces just the converter, so that quoting and the remaining behaviour of FormatICUDateFormat
// are still the toy dialect's.
class YearOnlyDialect : public ToySQLDialect
{
public:
    // Makes a new converter on each call and keeps no pointer to it, so text gathered by one
    // conversion cannot reach the next.
    ICUDateFormatConverter *MakeDateFormatConverter() const override { return new YearOnlyConverter(); }
};

TEST(DialectCases, ImpossibleArgumentsAndUnwritableTextsAreRefused)
{
    const std::vector<SQL::ColumnDefinition> columns{Column(u"a", DT_INTEGER, 3)};
    // Two values against the single column above, for the case of a row of another width.
    const RefCntPtr<Tuple> wide(new Tuple({DataValue(int64_t(1)), DataValue(int64_t(2))}));
    // The length of 3 is needed: built from the pointer alone, the string would end at the NUL and
    // hold just "a".
    const TString nul(std::u16string(u"a\0b", 3));
    // Returns a call to be made later by ExpectRefusals. The arguments are captured by value
    // because the helper has returned by then.
    auto select = [](double top, SortUnits units) {
        return [top, units] { Sql().FormatSelect(u"a", nullptr, nullptr, nullptr, nullptr, nullptr, top, units); };
    };
    const YearOnlyDialect yearOnly;
    // An entry with an expression expects a LogicException carrying exactly that text, so
    // rewording a check in the dialect means changing it here. An entry with nullptr expects a
    // DataSourceException of the type that follows. Of the negative limits only -1.0 is accepted,
    // as the sign for no limit, so -5 is refused; 2147483648 is one more than a signed 32-bit
    // integer holds.
    std::vector<Refusal> refusals{
        {"date part 10", [] { Sql().FormatDatepart(Expression::DATEPART, static_cast<Expression::DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"date function 5", [] { Sql().FormatDatepart(static_cast<Expression::DateFunction>(5), Expression::DP_DAY); },
            u"function >= 0 && function < kDateFunctionCount"},
        {"formula of date part 10",
            [] { Sql().GetDatepartFormula(Expression::DATEPART, static_cast<Expression::DatePart>(10), false); },
            u"part >= 0 && part < kDatePartCount"},
        {"interval of date part 10", [] { Odbc().FormatIntervalLiteral(1, static_cast<Expression::DatePart>(10)); },
            u"part >= 0 && part < kDatePartCount"},
        {"start of week -1", [] { Sql().FormatStartOfWeek(Expression::DSW_INVALID); },
            u"sow != Expression::DSW_INVALID"},
        {"start of week 7", [] { Sql().FormatStartOfWeek(7); }, u"sow >= 0 && sow <= 6"},
        {"a date part by an unknown name",
            [] { Sql().FormatDatepartString(Expression::DATEPART, TString(u"fortnight")); }, nullptr, 14},
        {"top NaN", select(std::nan(""), ST_RECORDS), u"std::isfinite(top)"},
        {"top infinity", select(std::numeric_limits<double>::infinity(), ST_RECORDS), u"std::isfinite(top)"},
        {"top minus infinity", select(-std::numeric_limits<double>::infinity(), ST_RECORDS), u"std::isfinite(top)"},
        {"top -5", select(-5, ST_RECORDS), u"top >= 0 || top == -1.0"},
        {"top 2^31", select(2147483648.0, ST_RECORDS), u"top fits a 32-bit integer"},
        {"a percentage the base cannot write", select(10, ST_PERCENT), nullptr, 14},
        {"a sample the base cannot write", select(10, ST_SAMPLE_RECORDS), nullptr, 14},
        {"a sample in the ODBC family",
            [] { Odbc().FormatSelect(u"a", nullptr, nullptr, nullptr, nullptr, nullptr, 5, ST_SAMPLE_PERCENT); },
            nullptr, 14},
        {"a percentage in the LIMIT style",
            [] { Odbc().FormatSelect(u"a", nullptr, nullptr, nullptr, nullptr, nullptr, 5, ST_PERCENT); }, nullptr, 14},
        {"a NUL in a name", [&] { Sql().QuoteIdentifier(nul); }, nullptr, 14},
        {"a NUL in a literal", [&] { Odbc().QuoteStringLiteral(nul); }, nullptr, 14},
        {"a NUL in a text value", [&] { Sql().FormatDataValue(DataValue(Collation(), nul)); }, nullptr, 14},
        {"an unterminated quote in a date format", [] { Sql().FormatICUDateFormat(TString(u"yyyy 'at")); }, nullptr,
            14},
        {"a date format field the server has no form of", [&] { yearOnly.FormatICUDateFormat(TString(u"yyyy-MM")); },
            nullptr, 14},
        {"a column type the server cannot store", [] { Sql().FormatColumnDefinition(Column(u"c", DT_UNKNOWN, 0)); },
            nullptr, 14},
        {"no rows to insert", [&] { Sql().FormatBulkInsert(TString(u"\"t\""), columns, {}, 0); }, u"!tuples.empty()"},
        {"no columns to insert",
            [&] {
                // The single tuple, itself without values, keeps the list of rows from being
                // empty, so that the refusal is the one about columns.
                Sql().FormatBulkInsert(
                    TString(u"\"t\""), {}, {RefCntPtr<Tuple>(new Tuple(std::vector<DataValue>()))}, 0);
            },
            u"nCols > 0"},
        {"a null row", [&] { Sql().FormatBulkInsert(TString(u"\"t\""), columns, {RefCntPtr<Tuple>()}, 0); }, u"m_ptr"},
        {"a row of another width", [&] { Sql().FormatBulkInsert(TString(u"\"t\""), columns, {wide}, 0); },
            u"values.size() == nCols"},
    };
    // Each of these numbers has to be refused with the same expression, which compares the level
    // with the four named ones in turn and not with a range.
    for (const int level : {0, 3, 5, 6, 7, 9}) {
        // The level is captured by value, since the call runs after the loop has ended.
        refusals.push_back({"isolation level",
            [level] { BaseDialect::GetIsolationLevelString(static_cast<BaseDialect::IsolationLevel>(level)); },
            u"level == ReadUncommitted || level == ReadCommitted || level == RepeatableRead || level == Serializable"});
    }
    ExpectRefusals(refusals);
}

TEST(DialectCases, AFailedDateFormatWritesNoPartOfIt)
{
    // The field after the refused one is never reached, and nothing of the pattern is returned.
    const YearOnlyDialect yearOnly;
    // Written out instead of using ExpectRefusals, because the message is examined as well as the
    // type of the exception.
    try {
        yearOnly.FormatICUDateFormat(TString(u"yyyy-GGGG-yyyy"));
        ADD_FAILURE() << "converted";
    } catch (const DataSourceException &error) {
        // The message has to name the field that could not be written, so that a user can find it
        // in a long pattern.
        EXPECT_TRUE(error.GetMessage().contains(u"GGGG")) << error.GetMessage().toUtf8();
        // The first yyyy was already converted to YYYY when GGGG failed. The pattern has no
        // capital Y of its own, so finding YYYY here would mean that converted text had leaked
        // into the message.
        EXPECT_FALSE(error.GetMessage().contains(u"YYYY")) << error.GetMessage().toUtf8();
    }
    // The same dialect object converts again after the failure, and the single YYYY shows that
    // nothing was left over from it.
    EXPECT_EQ(yearOnly.FormatICUDateFormat(TString(u"yyyy")), TString(u"'YYYY'"));
}

// A variant that writes its parent's week with the DATEPART row, and names its procedure arguments.
class FallbackDialect : public ToySQLDialect
{
public:
    // Adding an empty text over the formula inherited from ToySQLDialect is how a derived dialect
    // withdraws it; GetDatepartFormula then returns an empty text.
    FallbackDialect() { AddDatepartFormula(Expression::DATEPART, Expression::DP_WEEK, TString()); }
    // Reaches the shared implementation with its flag for named arguments set, which the ordinary
    // FormatStoredProcArgList of this dialect does not do.
    TString NamedArguments(const std::vector<std::pair<TString, DataValue>> &arguments) const
    {
        return FormatStoredProcArgListImpl(arguments, true);
    }
};

TEST(DialectCases, AnEmptyFormulaFallsBackToTheFunctionsRow)
{
    const FallbackDialect fallback;
    // The parent's formula is checked too: the derived dialect's change must stay within its own
    // object.
    EXPECT_EQ(Sql().GetDatepartFormula(Expression::DATEPART, Expression::DP_WEEK, false), TString(u"WEEK(%2)"));
    EXPECT_EQ(fallback.GetDatepartFormula(Expression::DATEPART, Expression::DP_WEEK, false), TString());
    // Only the plain formula goes: the one for a custom start of week stays.
    EXPECT_EQ(fallback.GetDatepartFormula(Expression::DATEPART, Expression::DP_WEEK, true), TString(u"WEEK(%2, %3)"));
}

TEST(DialectCases, AliasesAreCutToTheLimitAndKeepTheirNumber)
{
    // A tail from the underscore on is kept when it is no longer than half the limit, and the stem
    // is cut to make room: with 10, _12 takes 3 and leaves abcdefg. In ab_cdefghijkl the tail has
    // 11 characters, so the whole is simply cut after 10. A cut at 10 in the emoji case would
    // leave half a surrogate pair, so the result stops at 9.
    ExpectCases({
        {"short enough", [] { return SQLDialect::TruncateRemoteAlias(TString(u"abc_1"), 10); }, u"abc_1"},
        {"exactly the limit", [] { return SQLDialect::TruncateRemoteAlias(TString(u"abcdefghij"), 10); },
            u"abcdefghij"},
        {"cut", [] { return SQLDialect::TruncateRemoteAlias(TString(u"abcdefghijk"), 10); }, u"abcdefghij"},
        {"the number kept", [] { return SQLDialect::TruncateRemoteAlias(TString(u"abcdefghijk_12"), 10); },
            u"abcdefg_12"},
        {"a tail longer than half the limit is cut with the rest",
            [] { return SQLDialect::TruncateRemoteAlias(TString(u"ab_cdefghijkl"), 10); }, u"ab_cdefghi"},
        {"a surrogate pair is not split",
            [] { return SQLDialect::TruncateRemoteAlias(TString(u"abcdefghi\U0001F600z"), 10); }, u"abcdefghi"},
        {"a limit of one", [] { return SQLDialect::TruncateRemoteAlias(TString(u"ab_1"), 1); }, u"a"},
    });
    // Siblings told apart by their numbers stay apart, and none is longer than the limit.
    const TString stem(40, u'c');
    // One set serves all three limits: aliases of one limit differ in their number, and those of
    // different limits differ in length, because the stem of 40 is longer than each limit.
    std::set<TString> aliases;
    for (int number = 1; number <= 12; ++number) {
        // With a limit of 8 the longest tail, _12, is still within half of it, so no number is
        // lost.
        for (const int32_t limit : {8, 25, 30}) {
            const TString alias =
                SQLDialect::TruncateRemoteAlias(stem + u"_" + TString::number(static_cast<long long>(number)), limit);
            EXPECT_LE(alias.size(), static_cast<size_t>(limit));
            aliases.insert(alias);
        }
    }
    // Twelve numbers times three limits; a smaller count would mean that two aliases had become
    // the same.
    EXPECT_EQ(aliases.size(), 36u);
    ExpectRefusals({{"no limit", [] { SQLDialect::TruncateRemoteAlias(TString(u"a"), 0); }, u"maxLength > 0"}});
}

TEST(DialectCases, NamedArgumentsAreQuotedNames)
{
    // The same object writes both forms, so the difference lies in the flag that NamedArguments
    // passes on. The names are identifiers and get the identifier's quoting before the arrow,
    // while the positional form leaves them out.
    const FallbackDialect dialect;
    EXPECT_EQ(dialect.NamedArguments(
                  {{TString(kHostileName), DataValue(int64_t(1))}, {TString(u"b"), DataValue(int64_t(2))}}),
        TString(u"\"x\"\"]; DROP TABLE t; --\" => 1, \"b\" => 2"));
    EXPECT_EQ(dialect.FormatStoredProcArgList(
                  {{TString(u"a"), DataValue(int64_t(1))}, {TString(u"b"), DataValue(int64_t(2))}}),
        TString(u"1, 2"));
}

TEST(DialectCases, NonAsciiCodesAndInvalidAsciiInNames)
{
    // A character outside ASCII becomes the four upper-case hexadecimal digits of its UTF-16 unit,
    // so an emoji gives eight. An encoding is kept whole or not at all: with a limit of 5, a and
    // 00E9 just fit, while with 4 the result ends after a, and the b that follows is not pulled
    // forward. ReplaceInvalidAscii works the other way round: it replaces the space and the hyphen
    // and leaves the accented letter alone.
    ExpectCases({
        {"codes in upper case", [] { return SQLDialect::HexEncodeNonAscii(TString(u"a\u00e9\u20ac")); }, u"a00E920AC"},
        {"each half of a surrogate pair", [] { return SQLDialect::HexEncodeNonAscii(TString(u"\U0001F600")); },
            u"D83DDE00"},
        {"cut after a whole encoding", [] { return SQLDialect::HexEncodeNonAscii(TString(u"a\u00e9b"), 5); }, u"a00E9"},
        {"cut before an encoding that would pass the limit",
            [] { return SQLDialect::HexEncodeNonAscii(TString(u"a\u00e9b"), 4); }, u"a"},
        {"ASCII controls kept", [] { return SQLDialect::HexEncodeNonAscii(TString(u"a\tb")); }, u"a\tb"},
        {"invalid ASCII replaced, the rest kept",
            [] { return Sql().ReplaceInvalidAscii(TString(u"a b-c\u00e9_1"), u'_'); }, u"a_b_c\u00e9_1"},
    });
}

} // namespace
