#pragma once

#include "platform/corcore/DataType.h"
#include "platform/cordata/OdbcApi.h"
#include "platform/corsys/TString.h"

#include <cstddef>
#include <cstdint>

class MetadataRecord;

// A column as a driver describes it (SQLDescribeColW and SQL_DESC_UNSIGNED, or a row of
// SQLColumnsW).
struct OdbcColumnDescription
{
    TString name;
    SQLSMALLINT sqlType = SQL_UNKNOWN_TYPE;
    // Characters for text, digits for numbers, bytes for binary; 0 when the driver does not know.
    SQLULEN columnSize = 0;
    SQLSMALLINT decimalDigits = 0;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    bool isUnsigned = false;
};

// How a column's values are read from the driver and turned into DataValues.
enum class OdbcReadKind : unsigned char {
    Integer, // SQL_C_SBIGINT
    Real, // SQL_C_DOUBLE
    Decimal, // exact text (SQL_C_CHAR), then the local type's value: see OdbcTypeTable.cpp
    Boolean, // text: "1"/"0", "t"/"f", "true"/"false", or the bit as one character
    Text, // UTF-16 text (SQL_C_WCHAR)
    Binary, // bytes (SQL_C_BINARY), written as lower-case hex text
    Date, // SQL_C_TYPE_DATE
    Time, // text, read as a time of day with its fraction
    Timestamp, // SQL_C_TYPE_TIMESTAMP
};

enum class OdbcSignedness : unsigned char { Any, Signed, Unsigned };

// What a column becomes.
struct OdbcColumnType
{
    // OLEDBType::DBTYPE_* code.
    std::int32_t remoteType;
    DataType localType;
    OdbcReadKind readKind;
    // Fixed-length text padded with blanks.
    bool padded;
    // Values may be of any length whatever size the driver reports: always read with SQLGetData.
    bool isLong;
    // The value is converted on the way to its local type (MetadataRecord::GetCastToLocalType).
    bool castToLocal;
};

// One row of the ODBC type table (OdbcTypeTable.cpp).
struct OdbcTypeRow
{
    SQLSMALLINT sqlType;
    OdbcSignedness signedness;
    OdbcColumnType type;
};

// The one mapping from ODBC SQL types to OLE DB remote type codes and local DataTypes, for result
// descriptions and catalogue columns alike.
namespace OdbcTypeMap {

extern const OdbcTypeRow kRows[];
extern const std::size_t kRowCount;
// Types the table does not list (intervals, driver-specific codes).
extern const OdbcTypeRow kFallback;

// The decimal rule (SQL_NUMERIC, SQL_DECIMAL): the local type that holds every value of the
// precision and scale exactly.
DataType DecimalLocalType(SQLULEN precision, SQLSMALLINT scale);

OdbcColumnType Map(const OdbcColumnDescription &column);

// A column record: names, remote and local types, ordinal (1-based, as ODBC counts), width of text
// and binary columns, precision and scale of numbers, nullability when the driver knows it,
// padding. An empty name becomes "Column<ordinal>".
MetadataRecord MakeRecord(const OdbcColumnDescription &column, std::int32_t ordinal);

} // namespace OdbcTypeMap
