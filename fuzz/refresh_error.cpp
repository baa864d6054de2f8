/*
 * Gives the input, once it parses as a JSON object, to two readers of a refresh error.
 * FromDataSourceJson only has to fail in its own exception type, while an object that FromJson
 * accepts must survive being written, read and written again.
 */
#include "fuzz/FuzzTarget.h"

#include "sync/core/DataSyncException.h"
#include "sync/core/JsonHelper.h"

#include "sync/records/DataSourceRefreshError.h"
#include <boost/json.hpp>

using namespace VizoRuze;

COR_FUZZ_TARGET(refresh_error)
{
    JsonHelper::Object object;
    if (!JsonHelper::TryParseObjectUtf8(CorFuzz::Bytes(data, size), object))
        return;
    try {
        DataSourceRefreshError::FromDataSourceJson(object);
    } catch (const DataSyncException &) { }

    DataSourceRefreshError error;
    try {
        error.FromJson(object);
    } catch (const DataSyncException &) {
        return;
    }
    // A record that crossed the service pipe is written again by the receiving side.
    TString written;
    try {
        written = error.ToJsonText();
    } catch (const DataSyncException &refused) {
        CorFuzz::Fail("a refresh error that was read cannot be written: " + std::string(refused.what()));
    }
    // Nothing is caught from here on, so a DataSyncException thrown while reading the written text
    // back ends the run as a failure.
    DataSourceRefreshError reread;
    JsonHelper::Object writtenObject;
    JsonHelper::ParseObject(written, writtenObject);
    reread.FromJson(writtenObject);
    CorFuzz::Check(reread.ToJsonText() == written, "the refresh error read back writes another text");
}
