/*
 * Carries out the channel's requests for reading results, progress, release and bulk insert.
 * Methods with parameters copy m_requestAttrs, add their own attributes and send them; the XML
 * answers are then checked, except that ReleaseQuery returns its answer unparsed. FetchResults
 * differs, as its answer is binary and the HTTP status says how to read it. For an insert,
 * InsertData may run many times under one inserter id before CommitInsertData commits it.
 */
#include "dataserver/layered/WebChannel.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/LogImpl.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/ProgressMgr.h"
#include "platform/corcore/QualifiedName.h"
#include "platform/corcore/TFile.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/HTTPException.h"
#include "platform/cordata/Message.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/cordoc/AutoTempFile.h"
#include "platform/corsys/TFormatString.h"

#include <charconv>

namespace LayeredProtocolNs {

namespace {

constexpr const char16_t *kDataInserterIdAttr = u"data-inserter-id";
constexpr const char16_t *kTupleCountAttr = u"tuple-count";
constexpr const char16_t *kDataPart = u"data";
// A result is read in pieces of 8 MiB unless the connection asks for another size.
constexpr int kResultPieceBytes = 8388608;
// FetchResults turns 200 into false and 202 into true; with other codes the body is read as an XML
// document, not as tuples.
constexpr unsigned kResultLastPiece = 200;
constexpr unsigned kResultMorePieces = 202;
constexpr uint32_t kResultProgressTextId = 803253676;

// A progress value as the server writes it: a signed 64-bit decimal number.
bool ReadProgressValue(const DOMElement &element, const char16_t *name, int64_t &value)
{
    TString text;
    if (!element.TryGetAttribute(name, text))
        return false;
    const std::string digits = text.toUtf8();
    int64_t parsed = 0;
    // from_chars stops at the first character that does not fit, so the end has to be checked too:
    // "120" gives 120, while "120ms", an empty text or a number past 64 bits fails and leaves
    // value as the caller set it.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error != std::errc() || end != digits.data() + digits.size())
        return false;
    value = parsed;
    return true;
}

} // namespace

bool WebChannel::FetchResults(const TString &queryId, std::vector<uint8_t> &bytes)
{
    AttributeMap parameters = m_requestAttrs;
    parameters[XMLTokens::attrId] = queryId;
    if (!parameters.count(XMLTokens::attrSize))
        parameters[XMLTokens::attrSize] = XMLFormatter::FormatIntegerAttribute(kResultPieceBytes);
    const HTTPRequestor::RequestInfo info =
        MakeRequestInfo(TString(u"results.dat"), std::move(parameters), FileParts());
    unsigned status = 0;
    try {
        RefCntPtr<BinaryHTTPRequestor> requestor(
            new BinaryHTTPRequestor(m_server, m_port, TString(u"POST"), info, HTTPRequestor::kFiniteTimeout));
        ProgressMgr factory(RefCntPtr<IProgressFactory>(new NullProgressFactory()));
        requestor->ExecuteWithProgress(LookupTStr(kResultProgressTextId));
        status = requestor->GetStatusCode();
        // The body is taken before the status is judged, so after an error the caller's vector
        // holds the error text rather than tuples.
        bytes = requestor->GetBinaryResult();
    } catch (const HTTPException &failure) {
        ThrowHttpError(failure);
    } catch (const CorvaneCancelException &) {
        // The server is told as well; the cancel then continues to the caller.
        SendCancel();
        throw;
    }
    if (status == kResultLastPiece)
        return false;
    if (status == kResultMorePieces)
        return true;
    DOM document;
    if (!document.SetFromXMLBytes(bytes, TString()))
        ThrowMalformedResponse(TString(u"response.xml"));
    // Throws when the document reports a server error. If it returns, the answer was neither
    // tuples nor an error and counts as malformed.
    ThrowServerError(document);
    ThrowMalformedResponse(TString(u"response.xml"));
}

void WebChannel::GetProgress(int64_t &current, int64_t &estimate, int64_t &lowerBound, int64_t &upperBound)
{
    const TString answer = SendGetRequest(TString(u"progress.xml"), AttributeMap());
    DOM document;
    // No attribute is asked for here. A counter that is missing or unreadable keeps the value the
    // caller passed in, and does not stop the others from being read.
    const DOMElement &result = CheckAnswer(document, answer, {});
    // The server writes 64-bit counts; reading 32 bits would cut a large one.
    ReadProgressValue(result, u"current", current);
    ReadProgressValue(result, u"estimate", estimate);
    ReadProgressValue(result, u"lower-bound", lowerBound);
    ReadProgressValue(result, u"upper-bound", upperBound);
}

TString WebChannel::ReleaseQuery(const TString &queryId)
{
    AttributeMap parameters = m_requestAttrs;
    parameters[XMLTokens::attrId] = queryId;
    return SendRequest(TString(u"release.xml"), TString(u"POST"), RequestWay::kInline, std::move(parameters));
}

void WebChannel::InsertData(const QualifiedName &table, const std::vector<MetadataRecord> &,
    const TString &dataInserterId, uint64_t tupleCount, Message &buffer)
{
    std::vector<unsigned char> bytes;
    // Takes the bytes out of the caller's message, which is left empty; the caller must write a
    // new header before adding tuples again.
    buffer.swap_data(bytes);
    buffer.clear();
    // The request part carries just the path, so the file has to exist until SendRequest has
    // returned; as a local of this function it outlives that call.
    const AutoTempFile file;
    TFile::WriteUnsignedBinaryFile(file.GetPath(), bytes);
    AttributeMap parameters = m_requestAttrs;
    parameters[DataConnectionAttrs::attrTablename] = table.GetLeafValue();
    parameters[kDataInserterIdAttr] = dataInserterId;
    FileParts parts{{TString(kDataPart),
        HTTPRequestor::FileInfo{file.GetPath(), TString(kDataPart), TString(u"application/octet-stream")}}};
    const TString answer = SendRequest(
        TString(u"insertData.xml"), TString(u"POST"), RequestWay::kBackground, std::move(parameters), std::move(parts));
    DOM document;
    const DOMElement &result = CheckAnswer(document, answer, {kDataInserterIdAttr, kTupleCountAttr});
    const std::string acknowledged = result.GetAttribute(kTupleCountAttr).toUtf8();
    uint64_t count = 0;
    const auto [end, error] = std::from_chars(acknowledged.data(), acknowledged.data() + acknowledged.size(), count);
    // The whole text has to be a number equal to the count sent: for 500 tuples "500" returns
    // here, while "499" or "500 " falls through to the warning. A mismatch is logged and not
    // raised, so the insert goes on.
    if (error == std::errc() && end == acknowledged.data() + acknowledged.size() && count == tupleCount)
        return;
    LogMessage(TLog::Warning,
        TFormatString(TString(u"InsertData: Tried %1 Succeeded %2\n"))
            .arg(static_cast<unsigned long long>(tupleCount))
            .arg(result.GetAttribute(kTupleCountAttr))
            .str());
}

bool WebChannel::CommitInsertData(const QualifiedName &table, const TString &dataInserterId)
{
    AttributeMap parameters = m_requestAttrs;
    parameters[DataConnectionAttrs::attrTablename] = table.GetLeafValue();
    parameters[kDataInserterIdAttr] = dataInserterId;
    try {
        const TString answer = SendRequest(
            TString(u"commitInsertData.xml"), TString(u"POST"), RequestWay::kTaskService, std::move(parameters));
        DOM document;
        const DOMElement &result = CheckAnswer(document, answer, {kDataInserterIdAttr});
        // True when the server answers with the id that was sent; a different id gives false, not
        // an exception.
        return result.GetAttribute(kDataInserterIdAttr) == dataInserterId;
    } catch (const CorvaneCancelException &) {
        // A cancel leaves unchanged, so that callers can tell it from the connection failure made
        // of other errors below.
        throw;
    } catch (const CorvaneException &failure) {
        ThrowAsConnectionFailure(u"CommitInsertData failed: ", failure);
    }
}

} // namespace LayeredProtocolNs
