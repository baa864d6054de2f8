// The toy dialects' function tables, as a connector's data file holds its dialect's: one row per
// registration call, in order, every form of call among them.
#include "platform/cordata/DialectFunctions.h"
#include "tests/connectors/dialects/ToyDialects.h"

namespace ToyRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;
using Expression::DATEADD;
using Expression::DATEDIFF;
using Expression::DATEPART;

// Kept as a plain function because the last row of kToySQLRows takes its address through Object.
// The second text stays empty here, whereas MakeToyODBCSplit passes one that works on the reversed
// string.
Expression::FunctionRef MakeToySplit(const BaseDialect &dialect)
{
    return std::make_shared<NativeSplitFunction>(dialect, TString(u"SPLIT_PART(%1, %2, %3)"), TString());
}

// Differs from MakeToySplit in two ways: it passes a second text, and it turns on the conversion
// of NULL to an empty string.
Expression::FunctionRef MakeToyODBCSplit(const BaseDialect &dialect)
{
    // The second text suits a negative part number. For 'ab-cd', '-' and -1, the reversed input is
    // 'dc-ba', %3*-1 is 1, part 1 is 'dc', and the outer REVERSE gives 'cd'. The delimiter is
    // reversed as well, so that one of several characters still matches.
    auto split = std::make_shared<NativeSplitFunction>(
        dialect, TString(u"SPLIT_PART(%1, %2, %3)"), TString(u"REVERSE(SPLIT_PART(REVERSE(%1), REVERSE(%2), %3*-1))"));
    // Set through the concrete type, which is why the object is held in a local before it is
    // returned as a FunctionRef.
    split->SetConvertNullToEmptyString(true);
    return split;
}

// Used by the ISNOTNULL row through FromOperation. It returns a pattern with %1 still in it, not a
// finished expression.
TString ToyIsNotNull(const BaseDialect &dialect)
{
    // The downcast is unchecked, so a table with this row must belong to a dialect that derives
    // from SQLDialect.
    return static_cast<const SQLDialect &>(dialect).FormatIsNotNull(TString(u"%1"));
}

// The table's usual flag is false.
constexpr Row kToySQLRows[] = {
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, r, r, r, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, i, i, i, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, t, i, t, u"(%1 + %2 * INTERVAL '1 day')"),
    Int2(Expression::OPFN_MODULO, FC_OPERATOR, u"MOD(%1, %2)"),
    Function0(u"PI", FC_NUMBER, r),
    Function1(u"ABS", FC_NUMBER, r, r),
    Real0(u"RANDOM", FC_NUMBER, u"RANDOM()"),
    Real1(u"SQRT", FC_NUMBER),
    Real2(u"POWER", FC_NUMBER),
    Int1(u"SIGN", FC_NUMBER),
    Function1(u"ZN", FC_NUMBER | FC_LOGICAL, r, r, u"COALESCE(%1, 0)"),
    Function1(u"UPPER", FC_STRING, s, s),
    Function3(u"MID", FC_STRING, s, i, i, s, u"SUBSTRING(%1 FROM %2 FOR %3)"),
    Function4(u"OVERLAY", FC_STRING, s, s, i, i, s, u"OVERLAY(%1 PLACING %2 FROM %3 FOR %4)"),
    Function1(u"ISNULL", FC_LOGICAL, s, b).FromIsNull(),
    Function1(u"ISNOTNULL", FC_LOGICAL, s, b).FromOperation(&ToyIsNotNull),
    Function1(u"ISDATE", FC_DATE | FC_LOGICAL, s, b, u"(%1 ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$')").WithFlag(true),
    Agg(u"SUM", FC_AGGREGATE, r, r, u"SUM(%1)", u"%1"),
    Agg(u"COUNT", FC_AGGREGATE, s, i, u"COUNT(%1)", u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)"),
    Agg2(u"CORR", FC_AGGREGATE, r, r, r, u"CORR(%1, %2)", u"NULL"),
    DatepartFunction1(u"DATEPART", t, i, u"CAST(EXTRACT(%1 FROM %2) AS BIGINT)"),
    DatepartFunction2(u"DATEADD", i, t, t, u"(%3 + %2 * INTERVAL '1 %1')"),
    DatepartFormula(DATEPART, Expression::DP_WEEK, u"WEEK(%2)"),
    DatepartFormulaForCustomSOW(DATEPART, Expression::DP_WEEK, u"WEEK(%2, %3)"),
    DatepartFormula(DATEADD, Expression::DP_QUARTER, nullptr)
        .FromHelper2(Expression::OPFN_PLUS, t, i, u"%3", u"(%2 * 91)"),
    Object(&MakeToySplit),
};

// Two rows repeat a signature of kToySQLRows with another text: UPPER of a string, and the
// addition of an integer to t. The others bring a new signature, such as UPPER of an integer or
// ISNULL over r.
constexpr Row kToySQL2Rows[] = {
    Function1(u"UPPER", FC_STRING, s, s, u"UPPER(%1 COLLATE \"C\")"),
    Function1(u"UPPER", FC_STRING, i, s, u"UPPER(CAST(%1 AS TEXT))"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, t, i, t, u"(%1 + make_interval(days => %2))"),
    Function1(u"ISNULL", FC_LOGICAL, r, b).FromIsNull(),
    DatepartFormula(DATEPART, Expression::DP_MONTH, u"MONTH(%2)"),
};

// The table's usual flag is true.
constexpr Row kToyODBCRows[] = {
    Function1(u"INT", FC_TYPE_CONVERSION, r, i).FromTypeConversion(),
    Function1(u"STR", FC_TYPE_CONVERSION, i, s).FromTypeConversion(),
    Function1(u"UPPER", FC_STRING, s, s, u"UCASE(%1)"),
    DatepartFormulaForCustomSOW(DATEDIFF, Expression::DP_WEEK, u"WEEKDIFF(%2, %3, %4)"),
    Object(&MakeToyODBCSplit),
};

// Neither name occurs in kToyODBCRows. LEFT is written through SUBSTRING from position 1, so
// LEFT('abcd', 2) becomes SUBSTRING('abcd' FROM 1 FOR 2), which is 'ab'.
constexpr Row kToyODBCVariantRows[] = {
    Function1(u"LOWER", FC_STRING, s, s, u"LCASE(%1)"),
    Function2(u"LEFT", FC_STRING, s, i, s, u"SUBSTRING(%1 FROM 1 FOR %2)"),
};

// Being constexpr, the tables are ready before any dynamic initialisation runs, so a static object
// elsewhere may use them. A row that cannot be evaluated at compile time breaks the build.
constexpr Table kToySQLTable = MakeTable("ToySQL", kToySQLRows);
constexpr Table kToySQL2Table = MakeTable("ToySQL2", kToySQL2Rows);
constexpr Table kToyODBCTable = MakeTable("ToyODBC", kToyODBCRows);
constexpr Table kToyODBCVariantTable = MakeTable("ToyODBCVariant", kToyODBCVariantRows);

} // namespace ToyRows

namespace ToyDialects {

// The tables have internal linkage, so other source files reach them through these accessors. The
// reference stays valid for the whole run.
const FunctionTable::Table &ToySQLFunctionTable()
{
    return ToyRows::kToySQLTable;
}

const FunctionTable::Table &ToySQL2FunctionTable()
{
    return ToyRows::kToySQL2Table;
}

const FunctionTable::Table &ToyODBCFunctionTable()
{
    return ToyRows::kToyODBCTable;
}

const FunctionTable::Table &ToyODBCVariantFunctionTable()
{
    return ToyRows::kToyODBCVariantTable;
}

} // namespace ToyDialects
