#pragma once

#include "platform/corcore/Collation.h"
#include "platform/corcore/DataType.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/Tuple.h"
#include "platform/corsys/RefCntObject.h"

#include <cstdint>

class MetadataRecord;

// A stream of rows with a fixed list of columns. A consumer asks HasMoreTuples before each
// NextTuple and stops when it answers false. The slot order of the virtual operations is relied on
// by subclasses that override some of them.
class TupleSource : public RefCntObject
{
public:
    ~TupleSource() override = default;

    // Stops the work behind the stream (a producer thread, a query); the default does nothing.
    virtual void Shutdown() { }
    virtual unsigned GetColumnCount() const = 0;
    // The column's local name.
    virtual FieldName GetColumnKey(unsigned column) const = 0;
    virtual Collation GetColumnCollation(unsigned column) const = 0;
    virtual DataType GetColumnDataType(unsigned column) const = 0;
    // The column's storage type as an OLE DB type code.
    virtual int32_t GetColumnRemoteType(unsigned column) const = 0;
    virtual bool HasColumnWidth(unsigned column) const = 0;
    virtual uint64_t GetColumnWidth(unsigned column) const = 0;
    virtual MetadataRecord GetColumnMetadata(unsigned column) const = 0;
    virtual bool HasMoreTuples() const = 0;
    virtual RefCntPtr<Tuple> NextTuple() = 0;
};
