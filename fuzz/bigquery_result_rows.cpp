// A page of BigQuery result rows ({"rows": [{"f": [{"v": …}]}]}), read through the JSON bindings
// as the result sets bind them: every cell read as text and converted to its column's type. Any
// payload gives rows whose values are of their column's type or its NULL, or a DataSourceException
// that names the column; nothing else is thrown.
#include "fuzz/FuzzTarget.h"

#include "platform/corcore/JsonParse.h"
#include "platform/cordata/JSONTupleSource.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <boost/json.hpp>

#include <memory>

namespace {

class OnePayload : public JSONPayloadSource
{
public:
    explicit OnePayload(JSONPayload payload) : m_payload(std::move(payload)) { }
    bool HasMorePayloads() override { return !m_taken; }
    JSONPayload NextPayload() override
    {
        m_taken = true;
        return m_payload;
    }

private:
    JSONPayload m_payload;
    bool m_taken = false;
};

} // namespace

COR_FUZZ_TARGET(bigquery_result_rows)
{
    boost::json::object object;
    if (!CorJson::TryParseBoundedObject(std::string_view(reinterpret_cast<const char *>(data), size), object))
        return;
    JSONPayload payload;
    payload.text = std::make_shared<const std::string>(reinterpret_cast<const char *>(data), size);
    payload.json = std::make_shared<const boost::json::value>(std::move(object));
    const DataType types[] = {DT_INTEGER, DT_REAL, DT_STRING, DT_BOOLEAN};
    std::vector<JSONTupleBinding> bindings;
    for (unsigned column = 0; column < 4; ++column)
        bindings.emplace_back(column, TString(u"c") + TString::number(column), TString(u"rows"),
            TString(u"f[") + TString::number(column) + u"].v", DT_STRING,
            MetadataRecord(MetadataRecordClass::Column, TString(u"c") + TString::number(column), 0, types[column]));
    JSONTupleSource tuples(bindings, RefCntPtr<JSONPayloadSource>(new OnePayload(payload)));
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
