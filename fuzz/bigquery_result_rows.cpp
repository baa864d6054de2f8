// A page of BigQuery result rows ({"rows": [{"f": [{"v": …}]}]}), read through the JSON bindings
// as the result sets bind them: every cell read as text and converted to its column's type. Any
// payload gives rows whose values are of their column's type or its NULL, or a DataSourceException
// that names the column; nothing else is thrown.
#include "fuzz/FuzzTarget.h"

#include "fuzz/OneJsonPayload.h"
#include "platform/cordata/JSONTupleSource.h"
#include "platform/cordatamodel/DataSourceException.h"

COR_FUZZ_TARGET(bigquery_result_rows)
{
    const std::optional<JSONPayload> payload = CorFuzz::JsonAnswer(data, size);
    if (!payload)
        return;
    const DataType types[] = {DT_INTEGER, DT_REAL, DT_STRING, DT_BOOLEAN};
    std::vector<JSONTupleBinding> bindings;
    for (unsigned column = 0; column < 4; ++column)
        bindings.emplace_back(column, TString(u"c") + TString::number(column), TString(u"rows"),
            TString(u"f[") + TString::number(column) + u"].v", DT_STRING,
            MetadataRecord(MetadataRecordClass::Column, TString(u"c") + TString::number(column), 0, types[column]));
    JSONTupleSource tuples(bindings, RefCntPtr<JSONPayloadSource>(new CorFuzz::OneJsonPayload(*payload)));
    try {
        while (tuples.HasMoreTuples()) {
            const RefCntPtr<Tuple> tuple = tuples.NextTuple();
            CorFuzz::Check(tuple->GetValueCount() == 4, "a row without a value per column");
            for (unsigned column = 0; column < 4; ++column) {
                const DataValue &value = tuple->GetDataValue(column);
                CorFuzz::Check(value.GetDataType() == types[column], "a value of another type than its column");
                CorFuzz::Check(!value.IsSpecial() || value.IsNull(), "a special value other than NULL");
            }
        }
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetMessage().contains(u"\"c"), "a cell error that names no column");
    }
}
