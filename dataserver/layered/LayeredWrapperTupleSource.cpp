/*
 * Planning happens in the constructor: each inner column is matched by local name with the column
 * the caller asked for, and a pair whose types differ either becomes an entry of m_conversions or
 * throws. If an entry depends on the values, the constructor also drains the inner source into
 * m_readRows, and HasMoreTuples and NextTuple then serve from there. Otherwise NextTuple converts
 * each row as it is pulled. GetColumnMetadata works from the same map of overrides, so the records
 * it returns agree with the converted values.
 */
#include "dataserver/layered/LayeredWrapperTupleSource.h"

#include "platform/corcore/DataValueFormatter.h"
#include "platform/corcore/DataValueParser.h"
#include "platform/corcore/Tuple.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/corsys/TFormatString.h"

namespace {

// What the constructor does with a column follows from this alone; ByValue is the only kind that
// makes it read the rows ahead.
enum class ConversionKind {
    None, // the values are of the served type
    Always, // every value converts
    ByValue, // whether a value converts depends on it
    Refused,
};

// The order of the tests matters. An unknown type asked for as text must meet the ByValue test
// before the test for text, or its rows would not be read ahead. Integer to real gives Always,
// while real to integer falls through to Refused.
ConversionKind KindOf(DataType read, DataType served)
{
    if (read == served)
        return ConversionKind::None;
    if (read == DT_UNKNOWN || (read == DT_STRING && (served == DT_REAL || served == DT_INTEGER)))
        return ConversionKind::ByValue;
    if (served == DT_STRING)
        return ConversionKind::Always;
    if ((served == DT_REAL && read == DT_INTEGER) || (served == DT_DATETIME && read == DT_DATE))
        return ConversionKind::Always;
    return ConversionKind::Refused;
}

// A type without an entry is given as its number, so that an error message can be built for any
// type.
TString TypeName(DataType type)
{
    const auto name = DataValueFormatter::sDataTypeEncodings.find(type);
    return name != DataValueFormatter::sDataTypeEncodings.end() ? name->second
                                                                : TString::number(static_cast<int>(type));
}

// The value as the served type, or nothing when it does not convert.
std::optional<DataValue> ConvertValue(const DataValue &value, DataType served, const Collation &collation)
{
    // Special values leave first, so that no typed getter below is called on one. A column of
    // unknown type can also hold values that already have the served type.
    if (value.IsSpecial() || value.GetDataType() == served)
        return value;
    const DataType read = value.GetDataType();
    if (served == DT_STRING)
        return DataValue(collation, value.GetString());
    if (served == DT_REAL && read == DT_INTEGER)
        return DataValue(static_cast<double>(value.GetInt()));
    if (served == DT_DATETIME && read == DT_DATE)
        return DataValue(value.GetDate(), DT_DATETIME);
    if ((served == DT_REAL || served == DT_INTEGER) && read == DT_STRING) {
        // A number's text only: the parser reads an empty text and the special values' texts as
        // special values.
        const DataValue number =
            DataValueParser::ParseGeneric(served, GetUnknownCollation(), -1, -1, value.GetString());
        // An empty text thus ends as a refusal of the column instead of turning into a NULL.
        if (number.IsSpecial())
            return std::nullopt;
        return number;
    }
    // Reached for a column of unknown type whose value has no defined conversion, such as a real
    // asked for as an integer.
    return std::nullopt;
}

} // namespace

LayeredWrapperTupleSource::LayeredWrapperTupleSource(
    const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> inner)
    : DelegatedTupleSource(std::move(inner))
{
    // When two requested columns share a local name, the later one overwrites the earlier.
    for (const MetadataRecord &column : columns)
        m_overrides[column.GetLocalName()] =
            ColumnOverride{column.GetLocalType(), column.IsLayered(), column.HasFamilyName(), column.GetFamilyName()};

    bool readWhole = false;
    const unsigned count = GetInner()->GetColumnCount();
    for (unsigned column = 0; column < count; ++column) {
        // The base class is asked by name because the override of this class already reports the
        // requested type: read and served would then be equal for every requested column and
        // nothing would be converted.
        const MetadataRecord record = DelegatedTupleSource::GetColumnMetadata(column);
        const auto requested = m_overrides.find(record.GetLocalName());
        if (requested == m_overrides.end())
            continue;
        const DataType read = record.GetLocalType();
        const DataType served = requested->second.localType;
        const TString name = record.GetLocalName().GetFullValue();
        switch (KindOf(read, served)) {
        case ConversionKind::None:
            // This continues the loop and skips the push_back below, whereas the break of the
            // converting kinds leaves only the switch and reaches it.
            continue;
        case ConversionKind::Refused:
            throw DataSourceException(
                TFormatString(u"The column %1 is asked for as %2, but its values are of type %3, which do not "
                              u"convert to it.")
                    .arg(name)
                    .arg(TypeName(served))
                    .arg(TypeName(read))
                    .str(),
                DataSourceExceptionTypes::kGeneral);
        case ConversionKind::ByValue:
            readWhole = true;
            break;
        case ConversionKind::Always:
            break;
        }
        m_conversions.push_back(Conversion{column, served, record.GetCollation(), name});
    }
    if (!readWhole)
        return;
    // Every value is converted now, so that a value that does not convert fails the query here and
    // not a block of its results.
    std::vector<RefCntPtr<Tuple>> rows;
    while (GetInner()->HasMoreTuples())
        rows.push_back(Convert(GetInner()->NextTuple()));
    // Set even when there were no rows: an empty vector still marks the source as read, so
    // HasMoreTuples answers false without going back to the drained inner source.
    m_readRows = std::move(rows);
}

MetadataRecord LayeredWrapperTupleSource::GetColumnMetadata(unsigned column) const
{
    MetadataRecord record = DelegatedTupleSource::GetColumnMetadata(column);
    const auto requested = m_overrides.find(record.GetLocalName());
    if (requested == m_overrides.end())
        return record;
    const ColumnOverride &wanted = requested->second;
    record.SetLocalType(wanted.localType);
    record.SetLayered(wanted.layered);
    // A family name of the inner record must not survive when the caller asked for none.
    if (wanted.hasFamilyName)
        record.SetFamilyName(wanted.familyName);
    else
        record.ClearFamilyName();
    return record;
}

bool LayeredWrapperTupleSource::HasMoreTuples() const
{
    if (m_readRows)
        return m_nextRow < m_readRows->size();
    return DelegatedTupleSource::HasMoreTuples();
}

RefCntPtr<Tuple> LayeredWrapperTupleSource::NextTuple()
{
    if (m_readRows) {
        // Rows are handed out once and in order; the index never goes back.
        COR_CHECK(m_nextRow < m_readRows->size());
        return (*m_readRows)[m_nextRow++];
    }
    return Convert(DelegatedTupleSource::NextTuple());
}

RefCntPtr<Tuple> LayeredWrapperTupleSource::Convert(const RefCntPtr<Tuple> &tuple) const
{
    if (m_conversions.empty() || !tuple)
        return tuple;
    const Tuple::Values values = tuple->GetValues();
    // The values are copied, so the inner source's tuple stays as it was.
    std::vector<DataValue> converted(values.begin(), values.end());
    for (const Conversion &conversion : m_conversions) {
        if (conversion.column >= converted.size())
            continue;
        std::optional<DataValue> value =
            ConvertValue(converted[conversion.column], conversion.served, conversion.collation);
        // The slot still holds the unconverted value here, so the message names the type of that
        // value, which for a column of unknown type says more than the column's own type.
        if (!value)
            throw DataSourceException(
                TFormatString(u"The column %1 is asked for as %2, but a value of it, of type %3, does not convert "
                              u"to it.")
                    .arg(conversion.name)
                    .arg(TypeName(conversion.served))
                    .arg(TypeName(converted[conversion.column].GetDataType()))
                    .str(),
                DataSourceExceptionTypes::kGeneral);
        converted[conversion.column] = std::move(*value);
    }
    return new Tuple(std::move(converted));
}
