/*
 * Turns the rows of an Oracle result set into tuples of typed values. Result columns are matched
 * by name to the query's metadata, and a column the metadata lacks is described from the result
 * itself. Each named column gets a converter, which picks its conversion from the local type and
 * the bind type and writes a value, an error value or null. The tuple source keeps the result set
 * positioned on the row it will hand out next, so the converters must run before it advances.
 */
#include "connectors/oracle/OCITupleSource.h"

#include "connectors/oracle/OCIQueryTask.h"
#include "platform/corcore/CancelMgr.h"
#include "platform/corcore/DataErrorMgr.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/Tuple.h"
#include "platform/corquery/MetadataRecordAttributes.h"
#include "platform/corsys/CorvaneException.h"
#include "platform/corsys/TFormatString.h"

#include <cmath>
#include <map>
#include <set>

namespace {

// The external types values travel in (the client library's codes).
enum BindType : ub2 {
    kBindInteger = 3,
    kBindText = 5,
    kBindDouble = 22,
    kBindUnsigned = 68,
    kBindDate = 156,
    kBindTimestamp = 187,
    kBindIntervalYearMonth = 189,
    kBindIntervalDaySecond = 190,
    kBindTimestampLocal = 232,
};

// A NUMBER's scale when it is a floating-point number; a column without a scale.
constexpr sb1 kFloatScale = -127;
constexpr ub4 kNoIndex = ~ub4(0);
// The data error of a value that could not be kept whole.
constexpr int kTruncatedValue = 5;
constexpr double kNanosecondsPerSecond = 1000000000.0;

bool IsTextRawType(ub2 rawType)
{
    switch (rawType) {
    case 1:
    case 5:
    case 9:
    case 96:
    case 97:
    case 155:
        return true;
    default:
        return false;
    }
}

// Gives the local type that values are converted to and the remote type recorded beside it. Codes
// without a case become DT_UNKNOWN, for which ConvertValue has no conversion and throws.
std::pair<DataType, int32_t> TypesOf(const OCIWrapper::ORAColumnInfo &column)
{
    if (IsTextRawType(column.rawType))
        return {DT_STRING, column.charform == 1 ? OLEDBType::DBTYPE_STR : OLEDBType::DBTYPE_WSTR};
    switch (column.rawType) {
    case 3:
    case 189:
        return {DT_INTEGER, OLEDBType::DBTYPE_I4};
    case 68:
        return {DT_INTEGER, OLEDBType::DBTYPE_UI4};
    case 4:
    case 21:
    case 22:
    case 100:
    case 101:
    case 190:
        return {DT_REAL, OLEDBType::DBTYPE_R8};
    case 2:
    case 6:
    case 7:
        // With the floating-point scale and a precision, the precision alone picks the width: 24
        // gives DBTYPE_R4, 126 gives DBTYPE_R8. A precision of 0 with the same scale goes on to
        // the numeric rule below.
        if (column.precision != 0 && column.scale == kFloatScale)
            return {DT_REAL, column.precision < 33 ? OLEDBType::DBTYPE_R4 : OLEDBType::DBTYPE_R8};
        return {DBNumeric::MayTruncateInt64(column.precision, column.scale) ? DT_REAL : DT_INTEGER,
            OLEDBType::DBTYPE_NUMERIC};
    case 12:
    case 184:
        return {DT_DATETIME, OLEDBType::DBTYPE_DATE};
    case 156:
    case 185:
    case 186:
    case 187:
    case 188:
    case 232:
        return {DT_DATETIME, OLEDBType::DBTYPE_DBTIMESTAMP};
    default:
        return {DT_UNKNOWN, OLEDBType::DBTYPE_UDT};
    }
}

// The name only serves the debug attribute, so a code that has no name gives a placeholder and
// does not fail the whole description.
TString TypeNameOf(ub2 rawType)
{
    try {
        return OCIWrapper::GetSQLTypeName(rawType);
    } catch (const LogicException &) {
        return TString(u"Unknown");
    }
}

// Halves go towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
double RoundedHalfUp(double value)
{
    return std::floor(value + 0.5);
}

[[noreturn]] void ThrowUnconvertible()
{
    ThrowLogicException(TString(__FILE__), __LINE__, TString(u"0"));
}

// The fields of a date or a time stamp as the client library hands them out.
struct DateTimeParts
{
    sb2 year = 0;
    ub1 month = 0;
    ub1 day = 0;
    ub1 hour = 0;
    ub1 minute = 0;
    ub1 second = 0;
};

// The date-time of the fields, or the error value of the type when the date has no place in the
// platform's calendar.
void SetDateTimeValue(DataValue &value, DataType type, const DateTimeParts &at, double fraction)
{
    DateTime dateTime;
    // A fraction of 0.9999997 rounds to 1000000 microseconds, a whole second; the min below holds
    // it at 999999, so no carry into the other fields is needed.
    const int microseconds = static_cast<int>(std::lround(fraction * 1e6));
    if (!DateTime::TryFromFields(
            at.year, at.month, at.day, at.hour, at.minute, at.second, std::min(microseconds, 999999), dateTime)) {
        value = DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, type);
        return;
    }
    if (type == DT_DATE)
        value.SetDate(dateTime.GetDatePart());
    else
        value.SetDatetime(dateTime);
}

} // namespace

MetadataRecord MakeMetadataRecord(const OCIWrapper::ORAColumnInfo &column, const Collation &collation)
{
    const auto [localType, remoteType] = TypesOf(column);
    MetadataRecord record(MetadataRecordClass::Column, column.Name, remoteType, localType);
    record.SetContainsNull(column.nullable);
    // Ordinals count from 1, so Index 0 becomes 1. Without the test, adding 1 to kNoIndex would
    // wrap round to 0.
    if (column.Index != kNoIndex)
        record.SetOrdinal(static_cast<int32_t>(column.Index + 1));
    if (column.precision != 0)
        record.SetPrecision(column.precision);
    if (column.scale != kFloatScale)
        record.SetScale(column.scale);
    if (localType == DT_STRING) {
        record.SetWidth(column.length);
        record.SetPaddedSemantics(column.trim);
    }
    // Takes only the name from the given collation; the other settings are the defaults, and the
    // column's charform is added.
    if (column.charform != 0)
        record.SetCollation(Collation(collation.GetName(), Collation::CaseDefault, Collation::AccentDefault,
            Collation::SortDefault, Collation::PunctDefault, column.charform));
    TString typeName = TypeNameOf(column.rawType);
    if (localType == DT_STRING || column.charset != 0 || column.charform != 0)
        typeName += TFormatString(u"{charset=%1,charform=%2}")
                        .arg(TString::number(column.charset))
                        .arg(TString::number(column.charform));
    DataValue debugType;
    debugType.SetString(Collation(), typeName);
    record.SetAttribute(MetadataRecordAttributes::attrDebugRemoteType, debugType);
    return record;
}

// Keeps the column pointer as it is, so the description must outlive the converter. The null value
// is built once here because it depends only on the local type.
ColumnConverter::ColumnConverter(std::uint32_t tupleIndex, std::uint32_t columnIndex, const MetadataRecord &metadata,
    const OCIWrapper::ORAColumnInfo *column, RefCntPtr<LocaleDB> locale)
    : m_tupleIndex(tupleIndex)
    , m_columnIndex(columnIndex)
    , m_metadata(metadata)
    , m_column(column)
    , m_numberParser(std::move(locale))
    , m_nullValue(DataValue::MakeNull(metadata.GetLocalType()))
{ }

// Fills one value from the current row. Null is settled before anything is read, so ConvertValue
// can rely on a value being there. On truncation the handler gets the field's local name and the
// value that was kept; with no handler set, nothing is reported.
void ColumnConverter::Convert(OCIWrapper::ORAResults &results, DataValue &value) const
{
    if (results.IsNull(m_columnIndex)) {
        value = m_nullValue;
        return;
    }
    bool truncated = m_column->bindType != kBindText && results.IsTruncated(m_columnIndex);
    // The call stands left of the || so that it runs even when truncation is already known.
    truncated = ConvertValue(results, value) || truncated;
    if (!value.IsSpecial() && value.GetDataType() == DT_REAL && std::isnan(value.GetReal()))
        value = DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_REAL);
    if (!truncated)
        return;
    if (const std::shared_ptr<IDataErrorHandler> handler = DataErrorMgr::GetHandler())
        handler->OnDataError(kTruncatedValue, FieldName(m_metadata.GetLocalName()), value);
}

// Writes the value and returns true when the conversion itself finds that something was lost. The
// local type is chosen first, then the bind type; a pair without a conversion throws a logic
// exception.
bool ColumnConverter::ConvertValue(OCIWrapper::ORAResults &results, DataValue &value) const
{
    const std::size_t column = m_columnIndex;
    const ub2 bindType = m_column->bindType;
    const auto precision = static_cast<int8_t>(m_metadata.HasPrecision() ? m_metadata.GetPrecision() : -1);
    const auto scale = static_cast<int8_t>(m_metadata.HasScale() ? m_metadata.GetScale() : -1);
    OCIWrapper::ORASession &session = *results.GetSession();
    switch (m_metadata.GetLocalType()) {
    case DT_INTEGER:
        switch (bindType) {
        case kBindInteger:
            value.SetInt(results.GetInt(column));
            return false;
        case kBindText: {
            const TString text(results.GetString(column));
            value = m_numberParser.Utf16ToInt64(text);
            return DBNumeric::IsInt64Truncated(text);
        }
        case kBindDouble: {
            const double real = results.GetDouble(column);
            // The bound is 2^63. Casting NaN, an infinity or a larger magnitude to int64_t is
            // undefined in C++, so these become an error value and count as truncated.
            if (!std::isfinite(real) || std::fabs(real) >= 9.2233720368547758e18) {
                value = DataValue::MakeSpecial(DataValueTypes::SPECIAL_ERROR, DT_INTEGER);
                return true;
            }
            value.SetInt(static_cast<int64_t>(real));
            return false;
        }
        case kBindUnsigned:
            value.SetInt(results.GetUInt(column));
            return false;
        case kBindIntervalYearMonth: {
            sb4 years = 0;
            sb4 months = 0;
            session.IntervalGetYearMonth(results.GetInterval(column), years, months);
            // Counts whole months: 2 years and 3 months give 27. The years are widened before
            // multiplying, so the product cannot overflow 32 bits.
            value.SetInt(static_cast<int64_t>(years) * 12 + months);
            return false;
        }
        default:
            ThrowUnconvertible();
        }
    case DT_REAL:
        switch (bindType) {
        case kBindText: {
            const TString text(results.GetString(column));
            const DataValue parsed = m_numberParser.Utf16ToDouble(text);
            if (parsed.IsSpecial())
                value = DataValue::MakeSpecial(parsed.GetSpecial(), DT_REAL);
            else
                value.SetDecimal(parsed.GetReal(), precision, scale);
            return DBNumeric::IsDoubleTruncated(text);
        }
        case kBindDouble:
            value.SetDecimal(results.GetDouble(column), precision, scale);
            return false;
        case kBindIntervalDaySecond: {
            sb4 days = 0;
            sb4 hours = 0;
            sb4 minutes = 0;
            sb4 seconds = 0;
            sb4 fraction = 0;
            session.IntervalGetDaySecond(results.GetInterval(column), days, hours, minutes, seconds, fraction);
            // Expressed in days: 1 day and 6 hours give 1.25. The fraction is in nanoseconds,
            // hence its divisor of nanoseconds per day.
            value.SetDecimal(days + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0 +
                    fraction / (kNanosecondsPerSecond * 86400.0),
                precision, scale);
            return false;
        }
        default:
            ThrowUnconvertible();
        }
    case DT_STRING:
        if (bindType != kBindText)
            ThrowUnconvertible();
        value.SetString(m_metadata.GetCollation(), TString(results.GetString(column)));
        return false;
    case DT_DATETIME:
    case DT_DATE:
        switch (bindType) {
        case kBindDate: {
            const OCIDate &date = *static_cast<const OCIDate *>(results.GetValuePtr(column));
            DateTimeParts at;
            OCIWrapper::ORASession::DateGetDate(date, at.year, at.month, at.day);
            OCIWrapper::ORASession::DateGetTime(date, at.hour, at.minute, at.second);
            SetDateTimeValue(value, m_metadata.GetLocalType(), at, 0.0);
            return false;
        }
        case kBindTimestamp:
        case kBindTimestampLocal: {
            OCIDateTime *stamp = results.GetDateTime(column);
            DateTimeParts at;
            ub4 nanoseconds = 0;
            session.DateTimeGetDate(stamp, at.year, at.month, at.day);
            session.DateTimeGetTime(stamp, at.hour, at.minute, at.second, nanoseconds);
            const DataType type = m_metadata.GetLocalType();
            SetDateTimeValue(value, type, at, nanoseconds / kNanosecondsPerSecond);
            // A plain date carries no time to compare, and an error value holds no date-time to
            // read.
            if (type == DT_DATE || value.IsSpecial())
                return false;
            // Digits of the column's fractional seconds that the date-time does not keep.
            const double digits = std::pow(10.0, std::max<int>(0, m_column->scale));
            // Both sides count units of the column's last digit. With scale 9, 123456789 ns is
            // kept as 0.123457 s, so 123456789 meets 123457000 and a loss is returned; with scale
            // 6, 123456000 ns gives 123456 on both sides. Rounding keeps binary noise in the
            // fraction from looking like a loss.
            return RoundedHalfUp(nanoseconds * digits / kNanosecondsPerSecond) !=
                RoundedHalfUp(digits * value.GetDatetime().GetFraction());
        }
        default:
            ThrowUnconvertible();
        }
    case DT_BOOLEAN:
        switch (bindType) {
        case kBindInteger:
            value.SetBool(results.GetInt(column) != 0);
            return false;
        case kBindUnsigned:
            value.SetBool(results.GetUInt(column) != 0);
            return false;
        case kBindText: {
            // Text is read as a number: 0 gives false and 2 gives true, while a special result
            // keeps its kind under DT_BOOLEAN.
            const DataValue parsed = m_numberParser.Utf16ToDouble(TString(results.GetString(column)));
            if (parsed.IsSpecial())
                value = DataValue::MakeSpecial(parsed.GetSpecial(), DT_BOOLEAN);
            else
                value.SetBool(parsed.GetReal() != 0);
            return false;
        }
        case kBindDouble:
            value.SetBool(results.GetDouble(column) != 0.0);
            return false;
        default:
            ThrowUnconvertible();
        }
    default:
        ThrowUnconvertible();
    }
}

// Rewrites metadata to the tuple's final layout. For metadata A, B, C and result columns C, A, D,
// record B is dropped and D appended, leaving A, C, D; the converters, in result order, write to
// positions 1, 0 and 2. They hold pointers to the elements of columns, so that vector must stay
// unchanged while they are in use.
std::vector<ColumnConverter> MakeColumnConverters(std::vector<MetadataRecord> &metadata,
    const std::vector<OCIWrapper::ORAColumnInfo> &columns, const Collation &collation,
    const RefCntPtr<LocaleDB> &locale)
{
    std::set<TString> resultNames;
    for (const OCIWrapper::ORAColumnInfo &column : columns) {
        if (!column.Name.empty())
            resultNames.insert(column.Name);
    }
    std::vector<MetadataRecord> kept;
    for (MetadataRecord &record : metadata) {
        if (resultNames.count(record.GetRemoteAlias()))
            kept.push_back(std::move(record));
    }
    metadata = std::move(kept);
    std::map<TString, std::size_t> positions;
    // Built after the filtering, because dropping records shifts the positions. For a repeated
    // alias the last position stands.
    for (std::size_t position = 0; position < metadata.size(); ++position)
        positions[metadata[position].GetRemoteAlias()] = position;

    std::vector<ColumnConverter> converters;
    for (std::size_t columnIndex = 0; columnIndex < columns.size(); ++columnIndex) {
        const OCIWrapper::ORAColumnInfo &column = columns[columnIndex];
        // Unnamed columns get no converter but still advance columnIndex, which has to match the
        // column's place in the result set.
        if (column.Name.empty())
            continue;
        const MetadataRecord record = MakeMetadataRecord(column, collation);
        auto found = positions.find(column.Name);
        if (found == positions.end()) {
            // The new position also goes into the map, so a second result column of the same name
            // reuses it and, converted later, overwrites the first one's value.
            metadata.push_back(record);
            found = positions.emplace(column.Name, metadata.size() - 1).first;
        }
        const std::size_t position = found->second;
        converters.emplace_back(static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(columnIndex),
            metadata[position], &column, locale);
        // The remote type follows the actual result, while the local type of a record that came
        // with the query is left alone.
        metadata[position].SetRemoteType(record.GetRemoteType());
    }
    return converters;
}

OCITupleSource::OCITupleSource(RefCntPtr<OCIWrapper::ORAResults> results, std::vector<MetadataRecord> metadata,
    const Collation &collation, RefCntPtr<LocaleDB> locale)
    : ProtocolTupleSource(std::move(metadata)), m_results(std::move(results))
{
    COR_CHECK(m_results);
    m_resultColumns = m_results->GetColumns();
    // Works on the members themselves: m_columns is rewritten in place, and the converters point
    // into m_resultColumns, which must not change afterwards.
    m_converters = MakeColumnConverters(m_columns, m_resultColumns, collation, locale);
    m_timer.Restart();
    // Fetches the first row now, so an empty result is known before NextTuple is first called. The
    // timer is already running and counts this fetch.
    m_hasRow = m_results->Next();
}

OCITupleSource::~OCITupleSource() = default;

// Converts the current row, then advances. Calling it with no row left is a logic exception, not
// an empty tuple, so callers test HasMoreTuples first. A pending cancel is noticed once per row,
// before any conversion.
RefCntPtr<Tuple> OCITupleSource::NextTuple()
{
    if (!HasMoreTuples())
        ThrowLogicException(TString(__FILE__), __LINE__, TString(u"HasMoreTuples( )"));
    CancelMgr::ThrowIfCancelled();
    std::vector<DataValue> values(GetColumnCount());
    for (const ColumnConverter &converter : m_converters)
        converter.Convert(*m_results, values[converter.GetTupleIndex()]);
    // Must follow the conversions, which read from the row that this call leaves.
    m_hasRow = m_results->Next();
    // Logged when the last row has been taken; the time also includes whatever the caller did
    // between rows.
    if (!m_hasRow)
        LogMessage(
            u"   [Time] Getting the records took " + FormatTimingSeconds(m_timer.GetElapsedSeconds()) + u" sec.");
    return RefCntPtr<Tuple>(new Tuple(std::move(values)));
}
