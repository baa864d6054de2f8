#pragma once

#include "connectors/oracle/ORAColumnInfo.h"
#include "connectors/oracle/ORAResults.h"
#include "platform/corcore/Collation.h"
#include "platform/corcore/DBNumeric.h"
#include "platform/corcore/LocaleDB.h"
#include "platform/corcore/TElapsedTimer.h"
#include "platform/cordata/ProtocolTupleSource.h"

#include <vector>

// The column record of an Oracle result or table column: its local type and OLE DB remote type by
// the column's raw type, its size facts, its collation (the connection's name, the column's
// character-set form) and its OCI type name as a debug attribute.
MetadataRecord MakeMetadataRecord(const OCIWrapper::ORAColumnInfo &column, const Collation &collation);

// Turns one fetched column of the current row into the value of its tuple column.
class ColumnConverter
{
public:
    ColumnConverter(std::uint32_t tupleIndex, std::uint32_t columnIndex, const MetadataRecord &metadata,
        const OCIWrapper::ORAColumnInfo *column, RefCntPtr<LocaleDB> locale);

    // A value the tuple cannot hold as fetched (cut digits or fractions) is kept and reported to
    // the data error handler; a NaN becomes the error value.
    void Convert(OCIWrapper::ORAResults &results, DataValue &value) const;

    std::uint32_t GetTupleIndex() const { return m_tupleIndex; }
    std::uint32_t GetColumnIndex() const { return m_columnIndex; }

private:
    // The value by the local type and the external type; true when it was cut.
    bool ConvertValue(OCIWrapper::ORAResults &results, DataValue &value) const;

    std::uint32_t m_tupleIndex;
    std::uint32_t m_columnIndex;
    MetadataRecord m_metadata;
    const OCIWrapper::ORAColumnInfo *m_column;
    DBNumeric::NumberParser m_numberParser;
    DataValue m_nullValue;
};

// The converters of the named result columns. Records of the caller's metadata that the result
// lacks are dropped; result columns the caller did not name are appended; every converted
// column's record takes the remote type of the result column.
std::vector<ColumnConverter> MakeColumnConverters(std::vector<MetadataRecord> &metadata,
    const std::vector<OCIWrapper::ORAColumnInfo> &columns, const Collation &collation,
    const RefCntPtr<LocaleDB> &locale);

// The rows of an Oracle result set as tuples, read forward once; positioned on its first row when
// made. Keeps the result set (and with it the session) until it goes.
class OCITupleSource : public ProtocolTupleSource
{
public:
    OCITupleSource(RefCntPtr<OCIWrapper::ORAResults> results, std::vector<MetadataRecord> metadata,
        const Collation &collation, RefCntPtr<LocaleDB> locale);
    ~OCITupleSource() override;

    bool HasMoreTuples() const override { return m_hasRow; }
    RefCntPtr<Tuple> NextTuple() override;

private:
    RefCntPtr<OCIWrapper::ORAResults> m_results;
    // The converters point into this copy: it is never resized.
    std::vector<OCIWrapper::ORAColumnInfo> m_resultColumns;
    std::vector<ColumnConverter> m_converters;
    bool m_hasRow = false;
    TElapsedTimer m_timer;
};
