/*
 * Turns a stream of JSON answers into typed tuples, pulling an answer only when the rows of the
 * one before are used up. The array path picks the rows of an answer, each column's value path
 * picks a cell in the row, and the cell is converted by its JSON kind and the column's local type,
 * then cut to the column's width. Bindings and value paths are parallel vectors in column order,
 * and the row pointers lead into the answer currently held, so each pair must change together.
 */
#include "platform/cordata/JSONTupleSource.h"

#include "platform/corcore/DataValueParser.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/MetadataRecordAttributes.h"

#include <boost/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

JSONTupleBinding::JSONTupleBinding(unsigned column, TString name, TString arrayPath, TString valuePath,
    DataType jsonType, std::optional<MetadataRecord> record)
    : column(column)
    , name(std::move(name))
    , arrayPath(std::move(arrayPath))
    , valuePath(std::move(valuePath))
    , jsonType(jsonType)
    , record(std::move(record))
{ }

namespace {

DataType LocalType(const JSONTupleBinding &binding)
{
    // The column record, when there is one, overrides the JSON type; the conversions below go by
    // this result.
    return binding.record ? binding.record->GetLocalType() : binding.jsonType;
}

// The decode hint of the column: how the service writes its date and time cells.
TString DecodeHint(const JSONTupleBinding &binding)
{
    if (!binding.record)
        return TString();
    const DataValue hint = binding.record->GetAttribute(TString(MetadataRecordAttributes::attrHintDecodeBinder));
    return hint.IsSpecial() ? TString() : hint.GetString();
}

// Being noreturn, it can end a switch case or a function without a return value after it. The
// message names the column but does not include the cell's content.
[[noreturn]] void ThrowBadCell(const JSONTupleBinding &binding, const TString &what)
{
    throw DataSourceException(
        u"The value of the column \"" + binding.name + u"\" " + what, DataSourceExceptionTypes::kGeneral);
}

TString JsonText(const boost::json::string &text)
{
    return TString::fromUtf8(std::string_view(text.data(), text.size()));
}

DataValue FromText(const JSONTupleBinding &binding, const boost::json::string &text)
{
    const std::string_view bytes(text.data(), text.size());
    switch (LocalType(binding)) {
    case DT_INTEGER: {
        int64_t value = 0;
        const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
        // The whole text must be used up: "12a" stops at the "a" and is refused, as are "" and
        // "+5". 9223372036854775807 passes, while one more is out of range and reported as an
        // error, not wrapped.
        if (bytes.empty() || error != std::errc() || end != bytes.data() + bytes.size())
            ThrowBadCell(binding, TString(u"is not an integer within 64 bits."));
        return DataValue(value);
    }
    case DT_REAL: {
        if (bytes == "NaN")
            return DataValue(std::numeric_limits<double>::quiet_NaN());
        if (bytes == "Infinity")
            return DataValue(std::numeric_limits<double>::infinity());
        if (bytes == "-Infinity")
            return DataValue(-std::numeric_limits<double>::infinity());
        double value = 0;
        const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value);
        // As for integers, leftover characters are refused ("1.5x"), and so is a number beyond the
        // range of a double, such as "1e400".
        if (bytes.empty() || error != std::errc() || end != bytes.data() + bytes.size())
            ThrowBadCell(binding, TString(u"is not a number."));
        return DataValue(value);
    }
    case DT_BOOLEAN: {
        const TString value = JsonText(text);
        if (value.EqualsNoCase(u"true"))
            return DataValue(true);
        if (value.EqualsNoCase(u"false"))
            return DataValue(false);
        ThrowBadCell(binding, TString(u"is not a boolean."));
    }
    case DT_STRING:
        return DataValue(binding.record ? binding.record->GetCollation() : GetUnknownCollation(), JsonText(text));
    case DT_DATETIME:
        // Only this hint makes the cell a count of seconds: "1.5" becomes 1500000 microseconds
        // after 1970 began. Fractions finer than a microsecond are rounded to the nearest one.
        if (DecodeHint(binding) == MetadataRecordAttributes::valueDecodeDatetimeAsCharRealEpoch) {
            double seconds = 0;
            const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), seconds);
            // Within the years 1 to 9999 the microseconds fit 64 bits.
            if (bytes.empty() || error != std::errc() || end != bytes.data() + bytes.size() ||
                !std::isfinite(seconds) || std::fabs(seconds) > 2.6e11)
                ThrowBadCell(binding, TString(u"is not a time in seconds since 1970."));
            return DataValue(DateTime::FromMicroseconds(std::llround(seconds * 1e6)), DT_DATETIME);
        }
        // Without that hint a date-time cell goes through the same generic parser as a date; the
        // local type passed to it tells the two apart.
        [[fallthrough]];
    case DT_DATE: {
        const DataValue value =
            DataValueParser::ParseGeneric(LocalType(binding), GetUnknownCollation(), -1, -1, JsonText(text));
        if (value.IsSpecial())
            ThrowBadCell(binding, TString(u"is not a date or time."));
        return value;
    }
    default:
        ThrowBadCell(binding, TString(u"has a type that JSON text is not read as."));
    }
}

// Cuts a text longer than its column's width (in characters, a surrogate pair kept whole); true
// when it did.
bool TruncateToWidth(const JSONTupleBinding &binding, DataValue &value)
{
    if (!binding.record || !binding.record->HasWidth() || value.IsSpecial() || value.GetDataType() != DT_STRING)
        return false;
    const TString &text = value.GetString();
    std::size_t kept = 0;
    // Here kept counts UTF-16 units and characters counts what the width limits. With width 2,
    // "a", a surrogate pair and "b" (4 units) keep 1 + 2 = 3 units, so only "b" is cut. A width of
    // 0 leaves an empty text.
    for (uint64_t characters = 0; kept < text.size() && characters < binding.record->GetWidth(); ++characters)
        kept += (text[kept] >= 0xD800 && text[kept] < 0xDC00 && kept + 1 < text.size()) ? 2 : 1;
    if (kept >= text.size())
        return false;
    value = DataValue(value.GetCollation(), text.left(kept));
    return true;
}

} // namespace

JSONTupleSource::JSONTupleSource(std::vector<JSONTupleBinding> bindings, RefCntPtr<JSONPayloadSource> payloads,
    std::shared_ptr<IDataErrorHandler> errorHandler)
    : m_bindings(std::move(bindings)), m_errorHandler(std::move(errorHandler)), m_payloads(std::move(payloads))
{
    COR_CHECK(m_payloads);
    COR_CHECK(!m_bindings.empty());
    // Sorting must come before the value paths are built, as they are matched to bindings by
    // index. Binding looks columns up by position, so numbers and positions agree only when the
    // columns run 0, 1, 2 and so on, without gaps or duplicates.
    std::sort(m_bindings.begin(), m_bindings.end(),
        [](const JSONTupleBinding &left, const JSONTupleBinding &right) { return left.column < right.column; });
    // The first binding's array path stands for all of them; the array paths of the others are not
    // read.
    if (!m_bindings.front().arrayPath.isEmpty())
        m_arrayPath = std::make_unique<JSONPathWrapper>(m_bindings.front().arrayPath, false, TString(u"Rows"), false);
    for (const JSONTupleBinding &binding : m_bindings)
        m_valuePaths.emplace_back(binding.valuePath, false, binding.name, true);
}

JSONTupleSource::~JSONTupleSource() = default;

const JSONTupleBinding &JSONTupleSource::Binding(unsigned column) const
{
    COR_CHECK(column < m_bindings.size());
    return m_bindings[column];
}

FieldName JSONTupleSource::GetColumnKey(unsigned column) const
{
    const JSONTupleBinding &binding = Binding(column);
    // A record without a local name falls back, like a missing record, to the binding's own name
    // as a one-part qualified name.
    if (binding.record && !binding.record->GetLocalName().IsEmpty())
        return FieldName(binding.record->GetLocalName());
    return FieldName(QualifiedName({binding.name}));
}

Collation JSONTupleSource::GetColumnCollation(unsigned column) const
{
    const JSONTupleBinding &binding = Binding(column);
    return binding.record ? binding.record->GetCollation() : GetUnknownCollation();
}

DataType JSONTupleSource::GetColumnDataType(unsigned column) const
{
    return LocalType(Binding(column));
}

int32_t JSONTupleSource::GetColumnRemoteType(unsigned column) const
{
    const JSONTupleBinding &binding = Binding(column);
    // GetColumnMetadata uses the same fallback number for a column without a record, so the two
    // must be changed together.
    return binding.record ? binding.record->GetRemoteType() : 130;
}

MetadataRecord JSONTupleSource::GetColumnMetadata(unsigned column) const
{
    const JSONTupleBinding &binding = Binding(column);
    if (binding.record)
        return *binding.record;
    return MetadataRecord(MetadataRecordClass::Column, binding.name, 130, binding.jsonType);
}

bool JSONTupleSource::HasMoreTuples() const
{
    // A loop, not a single read, because an answer may have no rows: with answers of 0, 0 and 3
    // rows one call reads all three. Once a row is waiting, further calls change nothing, so
    // asking repeatedly skips no data.
    while (m_nextRow >= m_rows.size()) {
        if (!m_payloads->HasMorePayloads())
            return false;
        // The answer is stored in a member because m_rows holds pointers into its JSON value;
        // replacing it ends the old rows, hence the clearing right after.
        m_payload = m_payloads->NextPayload();
        m_rows.clear();
        m_nextRow = 0;
        if (!m_payload.json)
            continue;
        if (m_arrayPath)
            m_rows = m_arrayPath->Read(*m_payload.json);
        else
            m_rows.push_back(m_payload.json.get());
    }
    return true;
}

RefCntPtr<Tuple> JSONTupleSource::NextTuple()
{
    if (!HasMoreTuples())
        throw CorvaneException(TString(u"The JSON rows were all read."));
    // The position moves on before the cells are converted, so when a bad cell throws, the next
    // call continues with the following row.
    const boost::json::value &row = *m_rows[m_nextRow++];
    std::vector<DataValue> values;
    values.reserve(m_bindings.size());
    for (std::size_t index = 0; index < m_bindings.size(); ++index) {
        const JsonPathOutputList found = m_valuePaths[index].Read(row);
        // When the value path finds several values the first is taken; when it finds none, the
        // null pointer becomes the column's NULL.
        values.push_back(ConvertCell(m_bindings[index], found.empty() ? nullptr : found.front()));
        // The cut is the left operand, so it happens even without an error handler. The handler is
        // given the text already shortened.
        if (TruncateToWidth(m_bindings[index], values.back()) && m_errorHandler)
            m_errorHandler->OnDataError(kTruncatedDataError, GetColumnKey(static_cast<unsigned>(index)), values.back());
    }
    return RefCntPtr<Tuple>(new Tuple(std::move(values)));
}

DataValue JSONTupleSource::ConvertCell(const JSONTupleBinding &binding, const boost::json::value *cell)
{
    if (!cell || cell->is_null())
        return DataValue::MakeNull(LocalType(binding));
    // A text cell is accepted whatever the binding's JSON type; the local type alone decides how
    // it is read, so the text "true" can fill a boolean column.
    if (const boost::json::string *text = cell->if_string())
        return FromText(binding, *text);
    if (cell->is_bool()) {
        // A JSON true needs a boolean binding or a text column: it becomes the text "true" in a
        // text column and is refused for an integer column bound as text.
        if (binding.jsonType != DT_BOOLEAN && LocalType(binding) != DT_STRING)
            ThrowBadCell(binding, TString(u"is a boolean where text was expected."));
        if (LocalType(binding) == DT_STRING)
            return DataValue(GetUnknownCollation(), TString(cell->as_bool() ? u"true" : u"false"));
        return DataValue(cell->as_bool());
    }
    // The number takes the same route as text and meets the same checks: 404 becomes "404", then
    // the integer 404 in an integer column or the text in a text column.
    if (cell->is_number() && binding.jsonType == DT_STRING) {
        // Some members are numbers where others are text ("error.code"); their decimal text is read.
        const boost::json::string text(boost::json::serialize(*cell));
        return FromText(binding, text);
    }
    // Objects and arrays end here, as do numbers whose binding is not read as text.
    ThrowBadCell(binding,
        TString(u"is a JSON ") + TString::fromUtf8(boost::json::to_string(cell->kind()).data()) +
            u" where a value was expected.");
}
