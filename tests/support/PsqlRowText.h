#pragma once

#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/Tuple.h"

#include <string>

namespace CorTest {

// A row as psql prints it unaligned: '|' between values, NULL as <null>.
inline std::string PsqlRowText(const Tuple &row)
{
    std::string line;
    for (size_t index = 0; index < row.GetValueCount(); ++index) {
        if (index)
            line += '|';
        const DataValue &value = row.GetDataValue(index);
        line += value.IsNull() ? std::string("<null>") : DataValueFormatter::Format(value).toUtf8();
    }
    return line;
}

} // namespace CorTest
