// The answer of a complete BigQuery query ({"schema": {"fields": […]}, "rows": […]}), read as a
// job reads it: the schema becomes the job's fields, and the rows are bound to the columns that
// the fields give, every cell read as text and converted to its column's type. Any answer gives a
// column for every field name and rows of one value per column, each of its column's type or a
// NULL, or a DataSourceException; nothing else is thrown.
#include "fuzz/FuzzTarget.h"

#include "connectors/bigquery/BigQueryRemoteJob.h"
#include "connectors/bigquery/BigQueryRequestor.h"
#include "fuzz/OneJsonPayload.h"
#include "platform/cordatamodel/DataSourceException.h"

#include <set>

COR_FUZZ_TARGET(bigquery_job_answers)
{
    const std::optional<JSONPayload> payload = CorFuzz::JsonAnswer(data, size);
    if (!payload)
        return;
    static const RefCntPtr<BigQueryRequestor> requestor(new BigQueryRequestor(AttributeMap(), nullptr));
    BigQueryJobInfo info;
    info.jobId = TString(u"job_fuzz");
    info.jobComplete = true;
    const RefCntPtr<BigQueryRemoteJob> job(new BigQuerySimpleJob(requestor, info, BigQueryRequestConfig()));
    try {
        job->InterpretMetadata(RefCntPtr<JSONPayloadSource>(new CorFuzz::OneJsonPayload(*payload)));
        std::vector<MetadataRecord> columns;
        const RefCntPtr<TupleSource> tuples =
            job->InterpretResultSet(RefCntPtr<JSONPayloadSource>(new CorFuzz::OneJsonPayload(*payload)), columns);
        CorFuzz::Check(static_cast<bool>(tuples), "no tuples for a complete job");
        std::set<TString> names;
        for (const MetadataRecord &column : columns)
            names.insert(column.GetRemoteAlias());
        for (const BigQueryFieldInfo &field : job->GetInfo().fields)
            CorFuzz::Check(names.count(field.name) == 1, "a field without its column");
        while (tuples->HasMoreTuples()) {
            const RefCntPtr<Tuple> tuple = tuples->NextTuple();
            CorFuzz::Check(tuple->GetValueCount() == tuples->GetColumnCount(), "a row without a value per column");
            for (unsigned column = 0; column < tuples->GetColumnCount(); ++column) {
                const DataValue &value = tuple->GetDataValue(column);
                CorFuzz::Check(value.GetDataType() == tuples->GetColumnDataType(column),
                    "a value of another type than its column");
                CorFuzz::Check(!value.IsSpecial() || value.IsNull(), "a special value other than NULL");
            }
        }
    } catch (const DataSourceException &) { }
}
