#pragma once

#include "platform/corcore/DataValue.h"
#include "platform/corsys/RefCntObject.h"

#include <vector>

// One row: one DataValue per column, in column order. Shared through RefCntPtr and not changed once
// made.
class Tuple : public RefCntObject
{
public:
    Tuple() = default;
    explicit Tuple(std::vector<DataValue> values) : m_values(std::move(values)) { }

    const std::vector<DataValue> &GetValues() const { return m_values; }
    size_t GetValueCount() const { return m_values.size(); }
    // The value of a column; an index past the end raises the logic exception.
    const DataValue &GetDataValue(size_t column) const;

private:
    std::vector<DataValue> m_values;
};

using TupleRef = RefCntPtr<Tuple>;
