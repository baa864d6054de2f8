#pragma once

#include "platform/corcore/DataErrorMgr.h"
#include "platform/cordata/JSONPathWrapper.h"
#include "platform/cordata/JSONPayloadSource.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/corquery/MetadataRecord.h"

#include <memory>
#include <optional>
#include <vector>

// One column read from JSON answers: its position, its name, the array whose elements are the rows
// and the value path inside each element; the JSON type says how the value is read, the column
// record (when given) the local type the value is converted to.
struct JSONTupleBinding
{
    JSONTupleBinding(unsigned column, TString name, TString arrayPath, TString valuePath, DataType jsonType,
        std::optional<MetadataRecord> record = std::nullopt);

    // The JSON type a local type is read as: booleans as booleans, every other value as text.
    static DataType GetEquivalentJSONDataType(DataType type) { return type == DT_BOOLEAN ? DT_BOOLEAN : DT_STRING; }

    unsigned column;
    TString name;
    TString arrayPath;
    TString valuePath;
    DataType jsonType;
    std::optional<MetadataRecord> record;
};

// Tuples from JSON answers: one per element of the bindings' array (all bindings share it; an
// empty array path makes each answer's root its one row), the payloads read one after the other.
// A missing or null value is the column's NULL; a value of another JSON type than the binding's,
// or text that is not a value of the column's type, raises DataSourceException naming the column.
// Reals take "NaN", "Infinity" and "-Infinity"; integers are exact to the 64-bit limits. Text
// longer than its column's width is cut to it, and the data error handler (when there is one) is
// told of the cut value (kind 5).
class JSONTupleSource : public TupleSource
{
public:
    JSONTupleSource(std::vector<JSONTupleBinding> bindings, RefCntPtr<JSONPayloadSource> payloads,
        std::shared_ptr<IDataErrorHandler> errorHandler = nullptr);
    ~JSONTupleSource() override;

    unsigned GetColumnCount() const override { return static_cast<unsigned>(m_bindings.size()); }
    FieldName GetColumnKey(unsigned column) const override;
    Collation GetColumnCollation(unsigned column) const override;
    DataType GetColumnDataType(unsigned column) const override;
    int32_t GetColumnRemoteType(unsigned column) const override;
    bool HasColumnWidth(unsigned) const override { return false; }
    uint64_t GetColumnWidth(unsigned) const override { return 0; }
    MetadataRecord GetColumnMetadata(unsigned column) const override;
    bool HasMoreTuples() const override;
    RefCntPtr<Tuple> NextTuple() override;

    // The value of one JSON cell for a binding (null: none), as the tuples hold it.
    static DataValue ConvertCell(const JSONTupleBinding &binding, const boost::json::value *cell);

    // The kind the data error handler is told of for a text cut to its column's width.
    static constexpr int kTruncatedDataError = 5;

private:
    const JSONTupleBinding &Binding(unsigned column) const;

    std::vector<JSONTupleBinding> m_bindings; // in column order
    std::unique_ptr<JSONPathWrapper> m_arrayPath; // none: the root is the row
    std::shared_ptr<IDataErrorHandler> m_errorHandler;
    std::vector<JSONPathWrapper> m_valuePaths;
    RefCntPtr<JSONPayloadSource> m_payloads;
    // The answer being read and its rows; filled on demand by HasMoreTuples.
    mutable JSONPayload m_payload;
    mutable JsonPathOutputList m_rows;
    mutable std::size_t m_nextRow = 0;
};
