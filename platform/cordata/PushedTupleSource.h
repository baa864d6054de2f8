#pragma once

#include "platform/cordata/ProtocolTupleSource.h"

#include <vector>

// The rows of a pushed query as the federation engine's evaluation gives them. A leaf's column as
// stored keeps the types its read gives (as the engine's own read of a table takes them); any
// other column has the engine's type, and a value the server answered in another converts to it:
// a boolean from a number (FormatBoolAsValue's 1 and 0) or from a driver's text of one, a number
// from a decimal's exact text (a SUM the driver reads as text), integers and reals into each other
// (a real only when it is whole and fits), a date and a date-time into each other or from a
// driver's text of one, and anything into text. A value that does not convert is a DataSourceException (type 4) naming
// the column. NULL and the other special values keep their kind. A null source has no rows.
class PushedTupleSource : public ProtocolTupleSource
{
public:
    PushedTupleSource(
        std::vector<MetadataRecord> columns, const std::vector<bool> &asStored, RefCntPtr<TupleSource> rows);

    void Shutdown() override;
    bool HasMoreTuples() const override;
    RefCntPtr<Tuple> NextTuple() override;

private:
    RefCntPtr<TupleSource> m_rows;
    // The engine's type of each column whose values the server gives in another.
    std::vector<std::pair<unsigned, DataType>> m_conversions;
};
