#pragma once

#include "platform/corsys/TString.h"

#include <set>

class Column;
class DataSource;
class FieldValidator;

namespace Expression {

// What the platform reads of a calculated field's formula against the namespace of its data
// source.
class ColumnInfo
{
public:
    ColumnInfo(const FieldValidator &validator, const DataSource &home, const Column &column);

    // Every field the formula names resolves.
    bool IsValid() const { return m_valid; }
    // Computed by the client over a query's rows rather than by the data source: the formula calls
    // a table-calculation function, itself or through a calculation it names.
    bool IsLocal() const { return m_local; }
    // The formula holds a level-of-detail expression ("{FIXED [a] : SUM([b])}").
    bool HasDimNodes() const { return m_dimNodes; }

    // The table-calculation functions, by upper-case name.
    static const std::set<TString> &LocalFunctions();

private:
    bool m_valid;
    bool m_local;
    bool m_dimNodes;
};

} // namespace Expression
