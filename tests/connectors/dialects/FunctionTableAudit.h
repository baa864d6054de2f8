#pragma once

// The audit of every dialect's function table as data: a table registers itself with the number of
// rows its dialect's table lists, and the suite FunctionTableAudit checks each registered table,
// row by row, against the loader's rules (category bits, date codes, the date-part rules, every
// placeholder within its row's arguments) and its count.
//
//     COR_AUDIT_FUNCTION_TABLE(PostgreSQLFunctionTable(), 187);
//
// at file scope of a source of connectors_dialect_tests.
#include "platform/cordata/FunctionRow.h"

class BaseDialect;

#include <string>
#include <vector>

namespace FunctionTableAudit {

struct Entry
{
    const FunctionTable::Table *table;
    size_t expectedRows;
    const char *file;
};

bool Register(const FunctionTable::Table &table, size_t expectedRows, const char *file);
const std::vector<Entry> &Entries();
// What is wrong with the table: a row the loader would refuse, named by its position, or a count
// other than the one expected.
std::vector<std::string> Faults(const FunctionTable::Table &table, size_t expectedRows);

// The date-part formulas a dialect holds: the plain ones, and those for a custom start of week.
struct FormulaCounts
{
    size_t plain = 0;
    size_t customStartOfWeek = 0;
};
FormulaCounts CountFormulas(const BaseDialect &dialect);
// The templates of the dialect's rows and date-part formulas whose round brackets do not pair up
// (those inside quotes not counted), each named by its row or formula.
std::vector<std::string> UnbalancedTemplates(const BaseDialect &dialect);
// Each row of the dialect's table as "<name>(<type codes>,) <template> <flag>", in table order (the
// template empty for a function object).
std::vector<std::string> RowsOf(const BaseDialect &dialect);

} // namespace FunctionTableAudit

#define COR_AUDIT_CONCAT_INNER(a, b) a##b
#define COR_AUDIT_CONCAT(a, b) COR_AUDIT_CONCAT_INNER(a, b)
#define COR_AUDIT_FUNCTION_TABLE(table, expectedRows)                                                                  \
    static const bool COR_AUDIT_CONCAT(corAuditedTable, __COUNTER__) =                                                 \
        ::FunctionTableAudit::Register((table), (expectedRows), __FILE__)
