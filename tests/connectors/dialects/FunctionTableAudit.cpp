/*
 * Collects function tables as sources register them during static initialisation, and turns tables
 * and dialects into plain text that a test can print or compare. Register and Entries share one
 * list, so registration has to be over before a test walks it. Faults puts a table's rows through
 * FunctionTable::CheckRow without building a dialect, while RowsOf, CountFormulas and
 * UnbalancedTemplates read a finished dialect through its function set and date-part formulas. An
 * empty vector of faults means that nothing was found.
 */
#include "tests/connectors/dialects/FunctionTableAudit.h"

#include "platform/cordata/BaseDialect.h"

namespace FunctionTableAudit {

namespace {

// The list is local to the function because tables register from static initialisers in several
// sources, whose order is not fixed. The first caller constructs it, whichever source that is; a
// namespace-scope vector could still be unconstructed then.
std::vector<Entry> &MutableEntries()
{
    static std::vector<Entry> entries;
    return entries;
}

} // namespace

bool Register(const FunctionTable::Table &table, size_t expectedRows, const char *file)
{
    // Only the address of the table is kept, so the table must live as long as the list is read.
    MutableEntries().push_back(Entry{&table, expectedRows, file});
    // The value exists so that the macro has something to initialise its static bool with.
    return true;
}

const std::vector<Entry> &Entries()
{
    return MutableEntries();
}

std::vector<std::string> Faults(const FunctionTable::Table &table, size_t expectedRows)
{
    std::vector<std::string> faults;
    for (size_t index = 0; index < table.count; ++index) {
        // A row yields at most one fault, and the loop goes on after it. Positions count from one:
        // index 0 is reported as "row 1".
        if (const std::optional<TString> fault = FunctionTable::CheckRow(table.rows[index]))
            faults.push_back(std::string(table.name) + " row " + std::to_string(index + 1) + ": " + fault->toUtf8());
    }
    // Checked after the rows, so a count fault is the last entry. Broken rows count as rows too.
    if (table.count != expectedRows) {
        faults.push_back(std::string(table.name) + " has " + std::to_string(table.count) + " rows, its dialect lists " +
            std::to_string(expectedRows));
    }
    return faults;
}

std::vector<std::string> RowsOf(const BaseDialect &dialect)
{
    std::vector<std::string> rows;
    dialect.GetFunctionSet().ForEachRow([&](const Expression::FunctionSet::Row &row) {
        // Null for a function that is not a template; its text then has nothing between the blank
        // after the bracket and the flag.
        const auto *templated = dynamic_cast<const Expression::TemplateFunction *>(row.function.get());
        std::string text = row.function->name.toUtf8() + "(";
        // A comma follows each code, the last one included, so two arguments give two commas.
        for (const Expression::Type type : row.function->argumentTypes)
            text += std::to_string(static_cast<int>(type)) + ",";
        text += ") " + (templated ? templated->GetTemplate().toUtf8() : std::string()) + (row.flag ? " 1" : " 0");
        rows.push_back(text);
    });
    return rows;
}

FormulaCounts CountFormulas(const BaseDialect &dialect)
{
    FormulaCounts counts;
    for (size_t function = 0; function < Expression::kDateFunctionCount; ++function) {
        for (size_t part = 0; part < Expression::kDatePartCount; ++part) {
            const auto dateFunction = static_cast<Expression::DateFunction>(function);
            const auto datePart = static_cast<Expression::DatePart>(part);
            // A custom formula is counted by its difference from this one: where the plain text is
            // empty and the custom one is not, only customStartOfWeek grows.
            const TString plain = dialect.GetDatepartFormula(dateFunction, datePart, false);
            counts.plain += plain.empty() ? 0 : 1;
            // Without a formula of its own the custom start of week takes the plain one.
            counts.customStartOfWeek += dialect.GetDatepartFormula(dateFunction, datePart, true) != plain ? 1 : 0;
        }
    }
    return counts;
}

namespace {

// Whether every bracket outside single and double quotes closes one opened before it.
bool BracketsPairUp(const TString &text)
{
    int depth = 0;
    // Holds the quote character that is open, or zero outside quotes. Inside, the other kind of
    // quote and all brackets are skipped; a doubled quote closes and reopens at once, so it
    // changes nothing.
    char16_t quote = 0;
    for (const char16_t character : text) {
        if (quote) {
            quote = character == quote ? 0 : quote;
        } else if (character == u'\'' || character == u'"') {
            quote = character;
        } else if (character == u'(') {
            // Depth falls only on a closing bracket, and below zero ends the scan: ")(" fails at
            // its first character although its counts match.
            ++depth;
        } else if (character == u')' && --depth < 0) {
            return false;
        }
    }
    return depth == 0 && !quote;
}

} // namespace

std::vector<std::string> UnbalancedTemplates(const BaseDialect &dialect)
{
    std::vector<std::string> faults;
    dialect.GetFunctionSet().ForEachRow([&faults](const Expression::FunctionSet::Row &row) {
        const auto *function = dynamic_cast<const Expression::TemplateFunction *>(row.function.get());
        if (function && !BracketsPairUp(function->GetTemplate()))
            faults.push_back(function->name.toUtf8() + ": " + function->GetTemplate().toUtf8());
    });
    for (size_t function = 0; function < Expression::kDateFunctionCount; ++function) {
        for (size_t part = 0; part < Expression::kDatePartCount; ++part) {
            for (const bool custom : {false, true}) {
                // An empty formula passes, as depth and quote stay zero. A faulty plain formula
                // that also serves the custom week is listed twice, once for each value of custom.
                const TString formula = dialect.GetDatepartFormula(
                    static_cast<Expression::DateFunction>(function), static_cast<Expression::DatePart>(part), custom);
                if (!BracketsPairUp(formula)) {
                    faults.push_back("formula " + std::to_string(function) + "/" + std::to_string(part) +
                        (custom ? " (custom week): " : ": ") + formula.toUtf8());
                }
            }
        }
    }
    return faults;
}

} // namespace FunctionTableAudit
