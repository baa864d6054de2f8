#include "dataserver/layered/WebChannel.h"

#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"

namespace LayeredProtocolNs {

RefCntPtr<TupleSource> WebChannel::PrepareQuery(const TString &, FileParts)
{
    throw DataSourceException(
        TString(u"The web result readers are not built yet."), DataSourceExceptionTypes::kUnsupportedOperation);
}

RefCntPtr<TupleSink> WebChannel::MakeDataInserter(
    const QualifiedName &, const std::vector<MetadataRecord> &, RefCntPtr<TupleSource>)
{
    throw DataSourceException(
        TString(u"The web data inserter is not built yet."), DataSourceExceptionTypes::kUnsupportedOperation);
}

} // namespace LayeredProtocolNs
