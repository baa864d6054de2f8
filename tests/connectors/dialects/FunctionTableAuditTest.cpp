// Every registered function table against the loader's rules and its dialect's row count, and the
// faults the audit and the loader find in a broken one.
#include "tests/connectors/dialects/FunctionTableAudit.h"
#include "platform/cordata/GenericODBCFunctionTable.h"
#include "tests/connectors/dialects/DialectCaseTable.h"
#include "tests/connectors/dialects/ToyDialects.h"

#include <gtest/gtest.h>

// Each line defines a static bool whose initialiser registers the table, and __COUNTER__ gives
// each one its own name, so several fit in one source. The number is the row count the audit
// expects: adding or removing a row of a table means changing it here too.
COR_AUDIT_FUNCTION_TABLE(GenericODBCFunctionTable(), 62);
COR_AUDIT_FUNCTION_TABLE(ToyDialects::ToySQLFunctionTable(), 26);
COR_AUDIT_FUNCTION_TABLE(ToyDialects::ToySQL2FunctionTable(), 5);
COR_AUDIT_FUNCTION_TABLE(ToyDialects::ToyODBCFunctionTable(), 5);
COR_AUDIT_FUNCTION_TABLE(ToyDialects::ToyODBCVariantFunctionTable(), 2);

namespace {

using namespace FunctionTable;
using namespace FunctionTable::Letters;

TEST(FunctionTableAudit, EveryRegisteredTableKeepsTheLoadersRulesAndItsCount)
{
    // The five registrations above are the least there can be; other sources of the same test
    // program may add theirs, hence no exact count. Without this check the loop would pass on an
    // empty list.
    ASSERT_GE(FunctionTableAudit::Entries().size(), 5u);
    for (const FunctionTableAudit::Entry &entry : FunctionTableAudit::Entries()) {
        // Names the source that registered the table, since a fault itself gives only the table's
        // name and row.
        SCOPED_TRACE(entry.file);
        for (const std::string &fault : FunctionTableAudit::Faults(*entry.table, entry.expectedRows))
            ADD_FAILURE() << fault;
    }
}

// Starts from a sound row and overwrites its part through a cast, so that a number outside the
// codes, such as 10, reaches the check.
Row DatePartRow(int part)
{
    Row row = DatepartFormula(Expression::DATEPART, Expression::DP_DAY, u"DAY(%2)");
    row.datePart = static_cast<Expression::DatePart>(part);
    return row;
}

// One broken rule per row, in the order of the expectations below: a placeholder %2 with one
// argument, a category of 3, a single-row template with %2 for one argument, a start of week on
// DATEADD, a placeholder %3 with two arguments, and a null name.
constexpr Row kBrokenRows[] = {
    Function1(u"ABS", FC_NUMBER, r, r, u"ABS(%2)"),
    Function1(u"ABS", 3, i, i),
    Agg(u"SUM", FC_AGGREGATE, r, r, u"SUM(%1)", u"%2"),
    DatepartFormulaForCustomSOW(Expression::DATEADD, Expression::DP_DAY, u"ADD(%2, %3)"),
    DatepartFormula(Expression::DATETRUNC, Expression::DP_WEEK, u"TRUNC(%2, %3)"),
    Function0(nullptr, FC_NUMBER, r),
};

TEST(FunctionTableAudit, FindsEveryBrokenRowAndTheWrongCount)
{
    // DatePartRow is not constexpr, so this row cannot stand in kBrokenRows and is appended at run
    // time.
    const Row partTen = DatePartRow(10);
    const Row rows[] = {
        kBrokenRows[0], kBrokenRows[1], kBrokenRows[2], kBrokenRows[3], kBrokenRows[4], kBrokenRows[5], partTen};
    const Table table = MakeTable("broken", rows);
    // Seven rows against an expected six: seven row faults and then the count fault make eight.
    const std::vector<std::string> faults = FunctionTableAudit::Faults(table, 6);
    // An assertion rather than an expectation, because the lines below index up to faults[7].
    ASSERT_EQ(faults.size(), 8u);
    EXPECT_NE(faults[0].find("row 1: ABS: the template \"ABS(%2)\" uses a placeholder above its 1 arguments"),
        std::string::npos)
        << faults[0];
    EXPECT_NE(faults[1].find("the category 3"), std::string::npos) << faults[1];
    EXPECT_NE(faults[2].find("single-row template"), std::string::npos) << faults[2];
    EXPECT_NE(faults[3].find("DATEADD takes no start of week"), std::string::npos) << faults[3];
    EXPECT_NE(faults[4].find("placeholder above its 2 arguments"), std::string::npos) << faults[4];
    EXPECT_NE(faults[5].find("no name"), std::string::npos) << faults[5];
    EXPECT_NE(faults[6].find("date part 10"), std::string::npos) << faults[6];
    EXPECT_NE(faults[7].find("has 7 rows, its dialect lists 6"), std::string::npos) << faults[7];
    const Row sound[] = {Function1(u"ABS", FC_NUMBER, i, i, u"ABS(%1)")};
    EXPECT_EQ(FunctionTableAudit::Faults(MakeTable("sound", sound), 1), std::vector<std::string>());
}

// Loads the table given while it is built.
class LoadingDialect : public SQLDialect
{
public:
    explicit LoadingDialect(const Table &table) : SQLDialect(TString(u"loading"), VersionNumber(), true)
    {
        // Loading inside the constructor means that an exception for a bad row leaves no dialect
        // object behind.
        AddFunctionTable(table, false);
    }
};

TEST(FunctionTableAudit, TheLoaderRefusesABrokenRowBeforeTheDialectExists)
{
    // The first row is sound and the second uses %3 with two arguments, so the message has to name
    // row 2.
    const Row aboveArity[] = {
        Function1(u"UPPER", FC_STRING, s, s), Function2(u"LEFT", FC_STRING, s, i, s, u"LEFT(%1, %3)")};
    const Row badPart[] = {DatePartRow(10)};
    const Row badOperation[] = {Function1(u"ISNULL", FC_LOGICAL, s, b).FromTypeConversion()};
    DialectCases::ExpectRefusals({
        {"a placeholder above the arity", [&] { LoadingDialect dialect(MakeTable("above", aboveArity)); },
            u"function table row 2: LEFT: the template \"LEFT(%1, %3)\" uses a placeholder above its 2 arguments"},
        {"date part 10", [&] { LoadingDialect dialect(MakeTable("part", badPart)); },
            u"function table row 1: the date function 1 or the date part 10 is not a code"},
        // Only the ODBC family converts types through its own operation.
        {"a conversion row in the SQL family", [&] { LoadingDialect dialect(MakeTable("conversion", badOperation)); },
            u"odbc"},
    });
    // A lone '%' is no placeholder: the row loads and writes it as it stands.
    const Row percent[] = {Function2(Expression::OPFN_MODULO, FC_OPERATOR, i, i, i, u"(%1 % %2)")};
    const LoadingDialect dialect(MakeTable("percent", percent));
    // The second argument is itself the text '%1' and has to come out unchanged. If filled-in text
    // were scanned again, it would turn into 'a'.
    EXPECT_EQ(dialect.TryResolveFunction(TString(u"%"), {Expression::Type::Int, Expression::Type::Int})
                  ->Format({Expression::FormatArgument(u"a"), Expression::FormatArgument(u"'%1'")}, false),
        TString(u"(a % '%1')"));
}

} // namespace
