#pragma once

#include "platform/corcore/Collation.h"
#include "platform/corcore/DataType.h"
#include "platform/corcore/DataValue.h"
#include "platform/corsys/TString.h"

#include <cstdint>
#include <map>
#include <optional>

namespace SQL {

// A column to create: CREATE TABLE, CREATE INDEX and the column definitions of the dialects are
// written from it. The storage type is an OLE DB type code of the published standard (2 a 16-bit
// integer, 5 an 8-byte real, 14 a decimal, 129 a narrow string, 130 a wide string, 133 a date,
// 135 a timestamp).
struct ColumnDefinition
{
    TString name;
    int32_t oleDbType = 0;
    DataType dataType = DT_UNKNOWN;
    bool nullable = true;
    bool fixedLength = false;
    std::optional<uint8_t> precision;
    std::optional<uint8_t> scale;
    // Characters of a string column.
    std::optional<uint64_t> length;
    std::optional<Collation> collation;
    std::map<TString, DataValue> attributes;

    // A copy with another value and storage type.
    ColumnDefinition WithType(DataType type, int32_t storageType) const
    {
        ColumnDefinition copy = *this;
        copy.dataType = type;
        copy.oleDbType = storageType;
        return copy;
    }
    // A copy with another precision (none removes it).
    ColumnDefinition WithPrecision(std::optional<uint8_t> newPrecision) const
    {
        ColumnDefinition copy = *this;
        copy.precision = newPrecision;
        return copy;
    }
};

} // namespace SQL
