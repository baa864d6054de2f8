#pragma once

#include "platform/corsys/RefCntObject.h"
#include "platform/corsys/TString.h"

#include <set>

class Column;
class DataSource;
class NamespaceEditor;

// Tells which calculations of a namespace call one of a set of functions, directly or through the
// calculated fields they name (FieldValidator reads the formulas). IdentityHelper and
// TransientDataHelper are its two sets; a session may hold its own of each (SessionContext).
class FunctionReferenceHelper : public RefCntObject
{
public:
    // Upper-case function names.
    explicit FunctionReferenceHelper(std::set<TString> functions) : m_functions(std::move(functions)) { }

    // The column's own calculation or one it reaches; a column of no data source of the
    // namespace reads its names in no data source and so reaches nothing beyond itself.
    bool ColumnCalls(const NamespaceEditor &names, const Column &column) const;
    // A filter of the data source (reading the names in that data source alone).
    bool FiltersCall(const DataSource &dataSource) const;
    const std::set<TString> &GetFunctions() const { return m_functions; }

private:
    std::set<TString> m_functions;
};
