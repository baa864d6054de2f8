#include "tests/connectors/dialects/FunctionTableAudit.h"

namespace FunctionTableAudit {

namespace {

std::vector<Entry> &MutableEntries()
{
    static std::vector<Entry> entries;
    return entries;
}

} // namespace

bool Register(const FunctionTable::Table &table, size_t expectedRows, const char *file)
{
    MutableEntries().push_back(Entry{&table, expectedRows, file});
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
        if (const std::optional<TString> fault = FunctionTable::CheckRow(table.rows[index]))
            faults.push_back(std::string(table.name) + " row " + std::to_string(index + 1) + ": " + fault->toUtf8());
    }
    if (table.count != expectedRows) {
        faults.push_back(std::string(table.name) + " has " + std::to_string(table.count) + " rows, its dialect lists " +
            std::to_string(expectedRows));
    }
    return faults;
}

} // namespace FunctionTableAudit
