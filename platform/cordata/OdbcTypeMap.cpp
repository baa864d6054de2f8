/*
 * Turns a driver's column description into a local type and a metadata record. The first table row
 * that matches SQL type and signedness supplies the type, and decimals then take their local type
 * from precision and scale. The record is built from that same result, so both entry points agree
 * on a column.
 */
#include "platform/cordata/OdbcTypeMap.h"

#include "platform/corquery/MetadataRecord.h"

#include <limits>

namespace {

constexpr SQLULEN kMaxRealDigits = 15;
// The largest int64, 9223372036854775807, has 19 digits, so not every 19-digit number fits.
constexpr SQLULEN kMaxIntegerDigits = 18;

bool SignednessMatches(OdbcSignedness signedness, bool isUnsigned)
{
    return signedness == OdbcSignedness::Any || (signedness == OdbcSignedness::Unsigned) == isUnsigned;
}

const OdbcTypeRow &FindRow(const OdbcColumnDescription &column)
{
    for (std::size_t rowIndex = 0; rowIndex < OdbcTypeMap::kRowCount; ++rowIndex) {
        const OdbcTypeRow &row = OdbcTypeMap::kRows[rowIndex];
        if (row.sqlType == column.sqlType && SignednessMatches(row.signedness, column.isUnsigned))
            return row;
    }
    return OdbcTypeMap::kFallback;
}

bool HasWidth(OdbcReadKind kind)
{
    return kind == OdbcReadKind::Text || kind == OdbcReadKind::Binary;
}

} // namespace

namespace OdbcTypeMap {

DataType DecimalLocalType(SQLULEN precision, SQLSMALLINT scale)
{
    // The size is unsigned, so this catches just 0, the driver's "not known".
    if (precision < 1)
        return DT_STRING;
    // Tested before the real rule, so (18,0) is an integer, while (15,2) becomes a real and (16,2)
    // a string.
    if (scale == 0 && precision <= kMaxIntegerDigits)
        return DT_INTEGER;
    return precision <= kMaxRealDigits ? DT_REAL : DT_STRING;
}

OdbcColumnType Map(const OdbcColumnDescription &column)
{
    // A copy, because the local type may be replaced below and the table row is shared and
    // constant.
    OdbcColumnType type = FindRow(column).type;
    if (type.readKind == OdbcReadKind::Decimal)
        type.localType = DecimalLocalType(column.columnSize, column.decimalDigits);
    return type;
}

MetadataRecord MakeRecord(const OdbcColumnDescription &column, std::int32_t ordinal)
{
    const OdbcColumnType type = Map(column);
    const TString name = column.name.empty() ? TString(u"Column") + TString::number(ordinal) : column.name;
    MetadataRecord record(MetadataRecordClass::Column, name, type.remoteType, type.localType);
    record.SetOrdinal(ordinal);
    record.SetCastToLocalType(type.castToLocal);
    record.SetPaddedSemantics(type.padded);
    if (HasWidth(type.readKind) && column.columnSize > 0)
        record.SetWidth(column.columnSize);
    if (type.readKind == OdbcReadKind::Decimal || type.readKind == OdbcReadKind::Integer) {
        // A size beyond int32 leaves the precision unset rather than narrowing it; the scale is
        // set regardless.
        if (column.columnSize > 0 &&
            column.columnSize <= static_cast<SQLULEN>(std::numeric_limits<std::int32_t>::max()))
            record.SetPrecision(static_cast<std::int32_t>(column.columnSize));
        record.SetScale(column.decimalDigits);
    }
    if (column.nullable != SQL_NULLABLE_UNKNOWN)
        record.SetContainsNull(column.nullable == SQL_NULLABLE);
    return record;
}

} // namespace OdbcTypeMap
