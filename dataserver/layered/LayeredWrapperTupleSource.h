#pragma once

#include "platform/cordata/DelegatedTupleSource.h"

#include <optional>
#include <unordered_map>
#include <vector>

// Encloses the rows the federation engine returns for a file-channel query and gives back, column
// by column, the local type, the layered flag and the family name the caller asked for; the
// engine's own records lose them.
//
// A column asked for as another type than its values are read as has its values converted where
// the conversion is defined, and is refused at construction (a DataSourceException of type 4
// naming the column) where it is not, so that no block written from the records fails on a value:
// - to text: the platform's text form of the value (DataValueFormatter);
// - integer to real, and date to date-time (at midnight);
// - text to real or to integer (the exact decimal text a driver reads for a decimal of many digits
//   or an unsigned 64-bit integer): these depend on the values, so the rows are read whole at
//   construction, and a value that is not a number of the type refuses the column there;
// - a column whose type the engine does not know is converted value by value as above, read whole
//   too; every other pair is refused.
// NULL and the other special values stay as they are.
class LayeredWrapperTupleSource final : public DelegatedTupleSource
{
public:
    LayeredWrapperTupleSource(const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> inner);

    // The column record is corrected; GetColumnDataType and the other column questions answer from
    // the inner source.
    MetadataRecord GetColumnMetadata(unsigned column) const override;
    // The inner source's rows, converted where a column is.
    bool HasMoreTuples() const override;
    RefCntPtr<Tuple> NextTuple() override;

private:
    struct ColumnOverride
    {
        DataType localType;
        bool layered;
        bool hasFamilyName;
        TString familyName;
    };

    // A column whose values are converted to the type it is served as.
    struct Conversion
    {
        unsigned column;
        DataType served;
        Collation collation;
        TString name;
    };

    RefCntPtr<Tuple> Convert(const RefCntPtr<Tuple> &tuple) const;

    std::unordered_map<QualifiedName, ColumnOverride> m_overrides;
    std::vector<Conversion> m_conversions;
    // The rows, converted, when a conversion depends on the values: read whole at construction.
    std::optional<std::vector<RefCntPtr<Tuple>>> m_readRows;
    std::size_t m_nextRow = 0;
};
