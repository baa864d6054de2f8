#pragma once

#include "platform/corsys/TString.h"
#include "platform/oci/OCIDefs.h"

#include <cstdint>

namespace OCIWrapper {

// The external type of a column that cannot be fetched (LONG, raw, ROWID, LOB, file, object, REF,
// cursor).
constexpr ub2 kUnsupportedBindType = 65535;

// The description of one select-list or table column.
struct ORAColumnInfo
{
    ub4 Index = 0; // 1-based position, for define and bind
    TString Name;
    ub2 rawType = 0; // as described
    ub2 bindType = 0; // the external type values travel in, or kUnsupportedBindType
    ub2 length = 0; // characters for text types, else bytes
    sb2 precision = 0;
    sb1 scale = 0;
    ub2 charset = 0;
    ub1 charform = 0;
    bool trim = false; // full-width values lose their trailing blanks when read
    bool nullable = false;
};

// Raw types of numbers (NUMBER, FLOAT, VARNUM, packed decimal) and of texts.
bool IsNumberRawType(ub2 rawType);
bool IsTextRawType(ub2 rawType);

// The external type a described column is fetched and bound with. Numbers travel as binary doubles
// while numbersAsDouble is on and a double holds their precision, else as text. An unknown raw type
// raises the logic exception.
ub2 ChooseBindType(ub2 rawType, sb2 precision, sb1 scale, bool numbersAsDouble);

// Bytes per value of the column's fetch or bind array; the logic exception for an external type
// that has no array form.
ub4 ElementSize(const ORAColumnInfo &column);
// The descriptor type held by each element of a column of this external type, or 0 when the
// elements are values.
ub4 DescriptorTypeOf(ub2 bindType);

// The client library's name of a data type code ("SQLT_CHR" for 1); the logic exception, then
// "Unknown", for any other code.
TString GetSQLTypeName(ub2 typeCode);

} // namespace OCIWrapper
