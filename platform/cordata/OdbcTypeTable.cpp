#include "platform/cordata/OdbcTypeMap.h"

#include "platform/corquery/MetadataRecord.h"

// The ODBC type table: each SQL type a driver reports, with the OLE DB code of its storage and the
// local type its values take.
//
// Rules the table relies on:
// - Integers of 64 bits and less are DT_INTEGER, except unsigned BIGINT: its values above 2^63 - 1
//   fit no int64, so it is read as exact decimal text (DT_STRING).
// - SQL_NUMERIC and SQL_DECIMAL are read as the driver's exact decimal text and become, by declared
//   precision p and scale s (OdbcTypeMap::DecimalLocalType): DT_INTEGER when s = 0 and
//   1 <= p <= 18 (every such value fits int64); else DT_REAL when 1 <= p <= 15 (a double holds
//   every decimal of 15 significant digits and gives back the same digits); otherwise, and when
//   the driver states no precision, DT_STRING holding the decimal text exactly as the server wrote
//   it. No decimal of more than 15 significant digits ever passes through a double.
// - SQL_REAL, SQL_FLOAT and SQL_DOUBLE are DT_REAL read as doubles, NaN and infinities included.
// - BIT is read as text and then as a boolean: MariaDB's driver cannot convert BIT to SQL_C_BIT
//   (it reports a truncation and writes no value), while every driver gives BIT as text.
// - Text of every kind is read as UTF-16 (SQL_C_WCHAR): non-ASCII text never passes through a
//   driver's 8-bit code page.
// - Binary columns have no local type of their own: DT_STRING holding lower-case hex.
// - TIME is read as text so that its fraction of a second survives (SQL_TIME_STRUCT has none).
// - Long types, and anything the table does not list, are read with SQLGetData: their reported
//   size does not bound their values.
namespace OdbcTypeMap {

using namespace OLEDBType;
using Kind = OdbcReadKind;
using Sign = OdbcSignedness;

const OdbcTypeRow kRows[] = {
    // sqlType, signedness, remote type, local type, read kind, padded, long, cast
    {SQL_BIT, Sign::Any, {DBTYPE_BOOL, DT_BOOLEAN, Kind::Boolean, false, false, false}},
    {SQL_TINYINT, Sign::Signed, {DBTYPE_I1, DT_INTEGER, Kind::Integer, false, false, false}},
    {SQL_TINYINT, Sign::Unsigned, {DBTYPE_UI1, DT_INTEGER, Kind::Integer, false, false, false}},
    {SQL_SMALLINT, Sign::Signed, {DBTYPE_I2, DT_INTEGER, Kind::Integer, false, false, false}},
    {SQL_SMALLINT, Sign::Unsigned, {DBTYPE_UI2, DT_INTEGER, Kind::Integer, false, false, false}},
    {SQL_INTEGER, Sign::Signed, {DBTYPE_I4, DT_INTEGER, Kind::Integer, false, false, false}},
    {SQL_INTEGER, Sign::Unsigned, {DBTYPE_UI4, DT_INTEGER, Kind::Integer, false, false, false}},
    {SQL_BIGINT, Sign::Signed, {DBTYPE_I8, DT_INTEGER, Kind::Integer, false, false, false}},
    {SQL_BIGINT, Sign::Unsigned, {DBTYPE_UI8, DT_STRING, Kind::Text, false, false, true}},
    {SQL_REAL, Sign::Any, {DBTYPE_R4, DT_REAL, Kind::Real, false, false, false}},
    {SQL_FLOAT, Sign::Any, {DBTYPE_R8, DT_REAL, Kind::Real, false, false, false}},
    {SQL_DOUBLE, Sign::Any, {DBTYPE_R8, DT_REAL, Kind::Real, false, false, false}},
    // The local type follows the decimal rule above; DT_UNKNOWN stands for it here.
    {SQL_NUMERIC, Sign::Any, {DBTYPE_NUMERIC, DT_UNKNOWN, Kind::Decimal, false, false, true}},
    {SQL_DECIMAL, Sign::Any, {DBTYPE_NUMERIC, DT_UNKNOWN, Kind::Decimal, false, false, true}},
    {SQL_CHAR, Sign::Any, {DBTYPE_STR, DT_STRING, Kind::Text, true, false, false}},
    {SQL_VARCHAR, Sign::Any, {DBTYPE_STR, DT_STRING, Kind::Text, false, false, false}},
    {SQL_LONGVARCHAR, Sign::Any, {DBTYPE_STR, DT_STRING, Kind::Text, false, true, false}},
    {SQL_WCHAR, Sign::Any, {DBTYPE_WSTR, DT_STRING, Kind::Text, true, false, false}},
    {SQL_WVARCHAR, Sign::Any, {DBTYPE_WSTR, DT_STRING, Kind::Text, false, false, false}},
    {SQL_WLONGVARCHAR, Sign::Any, {DBTYPE_WSTR, DT_STRING, Kind::Text, false, true, false}},
    {SQL_GUID, Sign::Any, {DBTYPE_GUID, DT_STRING, Kind::Text, false, false, true}},
    {SQL_BINARY, Sign::Any, {DBTYPE_BYTES, DT_STRING, Kind::Binary, false, false, true}},
    {SQL_VARBINARY, Sign::Any, {DBTYPE_BYTES, DT_STRING, Kind::Binary, false, false, true}},
    {SQL_LONGVARBINARY, Sign::Any, {DBTYPE_BYTES, DT_STRING, Kind::Binary, false, true, true}},
    {SQL_TYPE_DATE, Sign::Any, {DBTYPE_DBDATE, DT_DATE, Kind::Date, false, false, false}},
    {SQL_DATE, Sign::Any, {DBTYPE_DBDATE, DT_DATE, Kind::Date, false, false, false}},
    {SQL_TYPE_TIME, Sign::Any, {DBTYPE_DBTIME, DT_DATETIME, Kind::Time, false, false, true}},
    {SQL_TIME, Sign::Any, {DBTYPE_DBTIME, DT_DATETIME, Kind::Time, false, false, true}},
    {SQL_TYPE_TIMESTAMP, Sign::Any, {DBTYPE_DBTIMESTAMP, DT_DATETIME, Kind::Timestamp, false, false, false}},
    {SQL_TIMESTAMP, Sign::Any, {DBTYPE_DBTIMESTAMP, DT_DATETIME, Kind::Timestamp, false, false, false}},
};

const std::size_t kRowCount = sizeof(kRows) / sizeof(kRows[0]);

// Intervals and driver-specific types: their text, read whole.
const OdbcTypeRow kFallback = {SQL_UNKNOWN_TYPE, Sign::Any, {DBTYPE_WSTR, DT_STRING, Kind::Text, false, true, true}};

} // namespace OdbcTypeMap
