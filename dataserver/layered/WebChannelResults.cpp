/*
 * Opens the two row streams of a channel: PrepareQuery sends a query and returns a source that
 * fetches its rows, and MakeDataInserter asks for an inserter id and returns a sink that sends
 * rows under it. Both check the server's answer first, so a refused request throws before a stream
 * is made. The source and the sink hold a counted reference to the channel and go on calling it.
 */
#include "dataserver/layered/WebChannel.h"

#include "dataserver/layered/WebChannelProxyDataInserter.h"
#include "dataserver/layered/WebTupleSource.h"
#include "platform/corcore/AsyncTaskSvc.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/BinaryTupleWriter.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordatamodel/TupleSink.h"
#include "platform/cordatamodel/TupleSource.h"
#include "platform/cormetrics/MetricsScope.h"
#include "platform/corquery/MetadataRecordFormatter.h"

#include <mutex>

namespace LayeredProtocolNs {

namespace {

constexpr const char16_t *kInserterIdAttr = u"data-inserter-id";
// From wire format 2.0.0 on, reals carry their precision and scale.
constexpr uint32_t kWriterFlagsFrom2 = 5;
constexpr uint32_t kWriterFlagsBefore2 = 3;

} // namespace

RefCntPtr<TupleSource> WebChannel::PrepareQuery(const TString &document, FileParts parts)
{
    const TString answer =
        SendRequest(document, TString(u"POST"), RequestWay::kBackground, PrepareAttributes(), std::move(parts));
    DOM response;
    const DOMElement &result = CheckAnswer(response, answer, {XMLTokens::attrId, XMLTokens::attrAll});
    bool all = false;
    if (!XMLFormatter::ParseBooleanAttribute(result.GetAttribute(XMLTokens::attrAll), all))
        ThrowMalformedResponse(answer);
    std::vector<MetadataRecord> columns;
    // Each child of the answer describes one column. A data source failure passes as it is; other
    // parse failures are reported as a malformed answer, together with its text.
    try {
        for (const DOMElement *child : result.GetChildren())
            columns.push_back(MetadataRecordFormatter::Parse(*child));
    } catch (const DataSourceException &) {
        throw;
    } catch (const CorvaneException &) {
        ThrowMalformedResponse(answer);
    }
    const TString queryId = result.GetAttribute(XMLTokens::attrId);
    // The source keeps the channel alive: its destructor still has to send the release.
    RefCntPtr<WebChannel> self(this);
    // The negation of all is passed as more: with all true the source sends no "results.dat" and
    // is empty from the start.
    if (AsyncTaskSvc::s_optAsyncAllowed)
        return RefCntPtr<TupleSource>(new AsyncWebTupleSource(std::move(columns), std::move(self), queryId, !all));
    return RefCntPtr<TupleSource>(new SyncWebTupleSource(std::move(columns), std::move(self), queryId, !all));
}

RefCntPtr<TupleSink> WebChannel::MakeDataInserter(
    const QualifiedName &name, const std::vector<MetadataRecord> &columns, RefCntPtr<TupleSource> rows)
{
    // Held until the sink is made, the request to the server included. The mutex is recursive, so
    // calls made from here on this thread may lock it again.
    std::lock_guard<TRecursiveMutex> lock(m_mutex);
    const Metrics::Scope metrics(TString(u"WebChannel_MakeDataInserter"));
    COR_CHECK(rows);
    // The tuples are encoded by the columns of the row source, not by the columns argument, which
    // is just handed on to the sink.
    std::vector<MetadataRecord> sourceColumns;
    const unsigned columnCount = rows->GetColumnCount();
    for (unsigned columnIndex = 0; columnIndex < columnCount; ++columnIndex)
        sourceColumns.push_back(rows->GetColumnMetadata(columnIndex));
    RefCntPtr<BinaryTupleWriter> writer(new BinaryTupleWriter(m_wireFormat, sourceColumns));
    // Version 2.0.0 itself already takes the newer flags, as the comparison includes it.
    writer->SetFlags(m_wireFormat >= VersionNumber(2, 0, 0) ? kWriterFlagsFrom2 : kWriterFlagsBefore2);

    AttributeMap parameters = m_requestAttrs;
    parameters[DataConnectionAttrs::attrTablename] = name.GetLeafValue();
    const TString answer =
        SendRequest(TString(u"makeDataInserter.xml"), TString(u"POST"), RequestWay::kBackground, std::move(parameters));
    DOM response;
    const DOMElement &result = CheckAnswer(response, answer, {kInserterIdAttr});
    return RefCntPtr<TupleSink>(new WebChannelProxyDataInserter(
        RefCntPtr<WebChannel>(this), name.GetLeafValue(), result.GetAttribute(kInserterIdAttr), columns, writer));
}

} // namespace LayeredProtocolNs
