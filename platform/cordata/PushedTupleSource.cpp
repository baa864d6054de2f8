/*
 * Wraps the rows of a pushed query so that their values have the types the query asked for. The
 * constructor compares the asked columns with those the rows report and either adopts the reported
 * type or notes a conversion. NextTuple then applies the noted conversions to each tuple, and a
 * value that cannot be converted raises an exception instead of passing through with the wrong
 * type.
 */
#include "platform/cordata/PushedTupleSource.h"

#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/DataValueParser.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/TFormatString.h"

#include <cmath>

namespace {

// A driver's text of a boolean.
std::optional<bool> BooleanOfText(const TString &text)
{
    // Case and surrounding blanks do not matter: " TRUE " gives true. Other text, such as "2" or
    // an empty string, gives no value, which NextTuple turns into an error.
    const TString word = text.trimmed();
    for (const char16_t *yes : {u"1", u"t", u"true", u"y", u"yes"}) {
        if (word.EqualsNoCase(yes))
            return true;
    }
    for (const char16_t *no : {u"0", u"f", u"false", u"n", u"no"}) {
        if (word.EqualsNoCase(no))
            return false;
    }
    return std::nullopt;
}

// A driver's text of a number or a date (a decimal's exact text, SQLite's dates).
std::optional<DataValue> Parsed(DataType type, const TString &text)
{
    const DataValue value = DataValueParser::ParseGeneric(type, GetUnknownCollation(), -1, -1, text);
    // A special result counts as a failure here, so that it ends in an error and not in a row
    // holding a special value the driver did not send.
    return value.IsSpecial() ? std::nullopt : std::optional<DataValue>(value);
}

std::optional<DataValue> Converted(const DataValue &value, DataType type)
{
    // Specials come first because they have no ordinary content to read below; they keep their
    // kind and take the column's type.
    if (value.IsSpecial())
        return DataValue::MakeSpecial(value.GetSpecial(), type);
    // The decision rests on the type of the value itself, not on the type reported for its column.
    const DataType read = value.GetDataType();
    switch (type) {
    case DT_BOOLEAN:
        if (read == DT_INTEGER)
            return DataValue(value.GetInt() != 0);
        if (read == DT_REAL)
            return DataValue(value.GetReal() != 0.0);
        if (read == DT_STRING) {
            const std::optional<bool> truth = BooleanOfText(value.GetString());
            return truth ? std::optional<DataValue>(DataValue(*truth)) : std::nullopt;
        }
        break;
    case DT_INTEGER:
        if (read == DT_BOOLEAN)
            return DataValue(int64_t(value.GetBool() ? 1 : 0));
        if (read == DT_REAL) {
            const double real = value.GetReal();
            // 2^63 is the first double above the range.
            if (real == std::trunc(real) && real >= -9223372036854775808.0 && real < 9223372036854775808.0)
                return DataValue(static_cast<int64_t>(real));
            return std::nullopt;
        }
        // Integer and real columns share the parsing of text below.
        [[fallthrough]];
    case DT_REAL:
        // The test of the target type is needed because integer columns also reach this line and
        // must not receive a double.
        if (type == DT_REAL && read == DT_INTEGER)
            return DataValue(static_cast<double>(value.GetInt()));
        if (read == DT_STRING)
            return Parsed(type, value.GetString());
        break;
    case DT_STRING:
        // Accepts values of the other types too, as formatted text; strings are rebuilt so that
        // they carry the unknown collation.
        return DataValue(
            GetUnknownCollation(), read == DT_STRING ? value.GetString() : DataValueFormatter::Format(value));
    case DT_DATE:
        // The time of day is dropped.
        if (read == DT_DATETIME)
            return DataValue(value.GetDatetime().GetDatePart(), DT_DATE);
        if (read == DT_STRING)
            return Parsed(type, value.GetString());
        break;
    case DT_DATETIME:
        if (read == DT_DATE)
            return DataValue(value.GetDate(), DT_DATETIME);
        if (read == DT_STRING)
            return Parsed(type, value.GetString());
        break;
    default:
        break;
    }
    // Pairs without a rule end here, for example a boolean for a date column.
    return std::nullopt;
}

} // namespace

PushedTupleSource::PushedTupleSource(
    std::vector<MetadataRecord> columns, const std::vector<bool> &asStored, RefCntPtr<TupleSource> rows)
    : ProtocolTupleSource(std::move(columns)), m_rows(std::move(rows))
{
    // One flag for each column, since the loop below indexes both lists together.
    COR_CHECK(asStored.size() == m_columns.size());
    // Without rows the object still answers questions about its columns, with the types as given;
    // HasMoreTuples is then false and NextTuple raises the logic exception.
    if (!m_rows)
        return;
    // Columns are paired by position, here and in NextTuple, so the counts must agree.
    if (m_rows->GetColumnCount() != m_columns.size())
        throw DataSourceException(TString(u"The pushed query answered with another number of columns than it asks."),
            DataSourceExceptionTypes::kGeneral);
    for (unsigned column = 0; column < m_columns.size(); ++column) {
        const MetadataRecord read = m_rows->GetColumnMetadata(column);
        MetadataRecord &record = m_columns[column];
        // As the engine reads a table: the driver says what a stored column holds (a decimal of many
        // digits comes as its exact text).
        if (asStored[column] || record.GetLocalType() == DT_UNKNOWN) {
            record.SetLocalType(read.GetLocalType());
            record.SetRemoteType(read.GetRemoteType());
            continue;
        }
        // If integer, string and real are asked and the rows report integer, string and string,
        // just column 2 is listed, with the real type as its target.
        if (read.GetLocalType() != record.GetLocalType())
            m_conversions.emplace_back(column, record.GetLocalType());
    }
}

void PushedTupleSource::Shutdown()
{
    if (m_rows)
        m_rows->Shutdown();
}

bool PushedTupleSource::HasMoreTuples() const
{
    return m_rows && m_rows->HasMoreTuples();
}

RefCntPtr<Tuple> PushedTupleSource::NextTuple()
{
    COR_CHECK(m_rows);
    RefCntPtr<Tuple> tuple = m_rows->NextTuple();
    // With nothing to convert, the tuple is passed on as it is, without copying its values.
    if (m_conversions.empty() || !tuple)
        return tuple;
    const Tuple::Values values = tuple->GetValues();
    // Conversions work on a copy and go into a new tuple; the one from the row source is left
    // unchanged.
    std::vector<DataValue> converted(values.begin(), values.end());
    for (const auto &[column, type] : m_conversions) {
        // The listed indexes fit because the constructor compared the column counts.
        std::optional<DataValue> value = Converted(converted[column], type);
        if (!value)
            throw DataSourceException(TFormatString(u"The pushed query answered the column %1 with a value that is "
                                                    u"not of its type.")
                                          .arg(m_columns[column].GetLocalName().GetFullValue())
                                          .str(),
                DataSourceExceptionTypes::kGeneral);
        converted[column] = std::move(*value);
    }
    return new Tuple(std::move(converted));
}
