// The list has no writer, so beyond "no crash" only the typed refusal is checked.
#include "fuzz/FuzzTarget.h"

#include "sync/core/DataSyncException.h"
#include "sync/records/DataSourceCollection.h"

using namespace VizoRuze;

COR_FUZZ_TARGET(data_source_list)
{
    try {
        std::shared_ptr<DataSourceCollection> list = DataSourceCollection::FromJson(CorFuzz::Utf8Text(data, size));
        list->SortByNextRefreshAt();
    } catch (const DataSyncException &) { }
}
