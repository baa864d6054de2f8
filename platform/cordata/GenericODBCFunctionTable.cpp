/*
 * Lists, as constant data, the operators, functions and aggregates an ODBC dialect starts with,
 * and the SQL many of them are written as. A row gives a name or operator code, a category, the
 * argument types and the result type, and often a template in which %1, %2 and %3 stand for the
 * arguments. Rows that share a name differ in their argument types. The rows go into one table,
 * which a single accessor hands out. Operator templates bring their own parentheses, so nesting
 * keeps its grouping: 2 plus 3, times 4, becomes ((2 + 3) * 4), which is 20 and not 14.
 */
#include "platform/cordata/GenericODBCFunctionTable.h"

// A namespace of its own: the tables' letters stay out of the other files of a batch.
namespace GenericODBCRows {

using namespace FunctionTable;
using namespace FunctionTable::Letters;

// The second template of the COUNT rows, where SUM, AVG, MIN and MAX have a plain %1. It turns one
// value into what that value adds to the count, and is itself never NULL: the values 5, NULL and 7
// give 1, 0 and 1, whose sum 2 is what COUNT(%1) returns for them. With a plain %1 the value
// itself would stand there instead of its share of the count.
constexpr const char16_t *kCountOne = u"(CASE WHEN %1 IS NULL THEN 0 ELSE 1 END)";

// SQL-92 functions and operators, which a server reached through ODBC is taken to evaluate. Every
// row's flag is true.
constexpr Row kGenericODBCRows[] = {
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, r, r, r, u"(%1 + %2)"),
    Function2(Expression::OPFN_PLUS, FC_OPERATOR, i, i, i, u"(%1 + %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, r, r, r, u"(%1 - %2)"),
    Function2(Expression::OPFN_MINUS, FC_OPERATOR, i, i, i, u"(%1 - %2)"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, r, r, r, u"(%1 * %2)"),
    Function2(Expression::OPFN_MULTIPLY, FC_OPERATOR, i, i, i, u"(%1 * %2)"),
    Function2(Expression::OPFN_DIVIDE, FC_OPERATOR, r, r, r, u"(%1 / %2)"),
    Function2(Expression::OPFN_LOGICAL_AND, FC_OPERATOR, b, b, b, u"(%1 AND %2)"),
    Function2(Expression::OPFN_LOGICAL_OR, FC_OPERATOR, b, b, b, u"(%1 OR %2)"),
    Function1(Expression::OPFN_LOGICAL_NOT, FC_OPERATOR, b, b, u"(NOT %1)"),
    // Comparisons of numbers (integers take the real rows), texts, timestamps and dates.
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, r, r, b, u"(%1 = %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, r, r, b, u"(%1 <> %2)"),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, r, r, b, u"(%1 < %2)"),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, r, r, b, u"(%1 <= %2)"),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, r, r, b, u"(%1 > %2)"),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, r, r, b, u"(%1 >= %2)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, s, s, b, u"(%1 = %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, s, s, b, u"(%1 <> %2)"),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, s, s, b, u"(%1 < %2)"),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, s, s, b, u"(%1 <= %2)"),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, s, s, b, u"(%1 > %2)"),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, s, s, b, u"(%1 >= %2)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, t, t, b, u"(%1 = %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, t, t, b, u"(%1 <> %2)"),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, t, t, b, u"(%1 < %2)"),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, t, t, b, u"(%1 <= %2)"),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, t, t, b, u"(%1 > %2)"),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, t, t, b, u"(%1 >= %2)"),
    Function2(Expression::OPFN_EQUALS, FC_OPERATOR, d, d, b, u"(%1 = %2)"),
    Function2(Expression::OPFN_NEQUAL, FC_OPERATOR, d, d, b, u"(%1 <> %2)"),
    Function2(Expression::OPFN_LESS, FC_OPERATOR, d, d, b, u"(%1 < %2)"),
    Function2(Expression::OPFN_LEQUAL, FC_OPERATOR, d, d, b, u"(%1 <= %2)"),
    Function2(Expression::OPFN_GREATER, FC_OPERATOR, d, d, b, u"(%1 > %2)"),
    Function2(Expression::OPFN_GEQUAL, FC_OPERATOR, d, d, b, u"(%1 >= %2)"),
    Function1(u"ABS", FC_NUMBER, r, r),
    Function1(u"ABS", FC_NUMBER, i, i),
    Function1(u"UPPER", FC_STRING, s, s),
    Function1(u"LOWER", FC_STRING, s, s),
    Function1(u"TRIM", FC_STRING, s, s, u"TRIM(%1)"),
    Function1(u"LEN", FC_STRING, s, i, u"CHAR_LENGTH(%1)"),
    Function3(u"MID", FC_STRING, s, i, i, s, u"SUBSTRING(%1 FROM %2 FOR %3)"),
    Function1(u"ISNULL", FC_LOGICAL, s, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, r, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, i, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, t, b).FromIsNull(),
    Function1(u"ISNULL", FC_LOGICAL, d, b).FromIsNull(),
    Function1(u"INT", FC_TYPE_CONVERSION, r, i).FromTypeConversion(),
    Function1(u"FLOAT", FC_TYPE_CONVERSION, i, r).FromTypeConversion(),
    Agg(u"SUM", FC_AGGREGATE, r, r, u"SUM(%1)", u"%1"),
    Agg(u"AVG", FC_AGGREGATE, r, r, u"AVG(%1)", u"%1"),
    Agg(u"COUNT", FC_AGGREGATE, s, i, u"COUNT(%1)", kCountOne),
    Agg(u"MIN", FC_AGGREGATE, r, r, u"MIN(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, r, r, u"MAX(%1)", u"%1"),
    // The other types' counts and extremes.
    Agg(u"COUNT", FC_AGGREGATE, r, i, u"COUNT(%1)", kCountOne),
    Agg(u"COUNT", FC_AGGREGATE, t, i, u"COUNT(%1)", kCountOne),
    Agg(u"COUNT", FC_AGGREGATE, d, i, u"COUNT(%1)", kCountOne),
    Agg(u"MIN", FC_AGGREGATE, s, s, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, t, t, u"MIN(%1)", u"%1"),
    Agg(u"MIN", FC_AGGREGATE, d, d, u"MIN(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, s, s, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, t, t, u"MAX(%1)", u"%1"),
    Agg(u"MAX", FC_AGGREGATE, d, d, u"MAX(%1)", u"%1"),
};

// Being constexpr, the table is complete before any constructor of a static object runs, so
// start-up code can already read it, and a row that is not a constant expression stops the build.
// No row count is passed here, so a row can be added above without changing a number beside it.
constexpr Table kGenericODBCTable = MakeTable("GenericODBC", kGenericODBCRows);

} // namespace GenericODBCRows

// The way to the table from other source files, since a constexpr variable at namespace scope is
// visible only in its own. Dialects add these rows first and their own afterwards; a later row of
// the same signature takes the earlier one's place, so changing a signature here can leave a
// derived dialect with both rows instead of one.
const FunctionTable::Table &GenericODBCFunctionTable()
{
    // The same object at each call, alive as long as the program: the caller neither frees it nor
    // needs a copy.
    return GenericODBCRows::kGenericODBCTable;
}
