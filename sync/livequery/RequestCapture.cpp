/*
 * Turns live-query traffic into log events, one for each call. Every Capture method encodes its
 * payload as Base64, puts it in a small map keyed by the kind of payload and logs that map at
 * Debug under the identifier the caller gave. The constructor builds the file path and attaches
 * the channel that receives the events.
 */
#include "sync/livequery/RequestCapture.h"

#include "sync/core/Logger.h"
#include "sync/http/HttpBase64.h"

#include "platform/corcore/DateTime.h"
#include "platform/corcore/TruncateFileChannel.h"
#include "platform/corsys/TFormatString.h"

#include <map>

namespace VizoRuze {
namespace {

TString CaptureTimestamp()
{
    TString timestamp = TLog::Event::FormatTimestamp(DateTime::GetUniversalTime());
    TString kept;
    // Colons and dots are dropped because the text becomes part of a file name, where Windows does
    // not allow a colon: a time written 12:34:56.789 would become 123456789.
    for (const char16_t unit : timestamp) {
        if (unit != u':' && unit != u'.')
            kept.push_back(unit);
    }
    return kept;
}

TString BytesBase64(const std::vector<char> &bytes)
{
    // The conversion to uint8_t keeps each byte's bits, so a char of -1 is encoded as 255.
    return EncodeBytesBase64(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

} // namespace

// Severity Debug is the lowest level: every capture record is written.
RequestCapture::RequestCapture(const TString &name)
    : TLog::AsyncLogger(TLog::Debug)
    , m_path(VizoRuze::Logger::GetLogFilePath(TFormatString(TString(u"%1-%2.txt")).arg(name).arg(CaptureTimestamp())))
{
    // The folder comes first, so that the channel has a place for its file.
    CreateDirectoryRecursively(m_path.Parent());
    AddChannel(std::make_shared<TLog::TruncateFileChannel>(m_path, m_channelMode, m_channelSize));
}

RequestCapture::~RequestCapture() = default;

void RequestCapture::CaptureRequest(const TString &frameId, const TString &frameText)
{
    const std::map<TString, TString> members{{TString(u"request"), EncodeTextBase64(frameText)}};
    Log(TLog::Debug, TLog::Event(frameId, TLog::Object::Make(members)));
}

void RequestCapture::CaptureResponse(const TString &requestId, const TString &responseXml)
{
    const std::map<TString, TString> members{{TString(u"response"), EncodeTextBase64(responseXml)}};
    Log(TLog::Debug, TLog::Event(requestId, TLog::Object::Make(members)));
}

void RequestCapture::CaptureResponseData(
    const TString &requestId, const TString &responseXml, const std::vector<char> &data)
{
    // Answer and data go into one event, which keeps them together under the same request id.
    const std::map<TString, TString> members{
        {TString(u"response"), EncodeTextBase64(responseXml)}, {TString(u"data"), BytesBase64(data)}};
    Log(TLog::Debug, TLog::Event(requestId, TLog::Object::Make(members)));
}

void RequestCapture::CaptureDefinition(const TString &dataSourceName, const std::vector<char> &definition)
{
    const std::map<TString, TString> members{{TString(u"cds"), BytesBase64(definition)}};
    Log(TLog::Debug, TLog::Event(dataSourceName, TLog::Object::Make(members)));
}

} // namespace VizoRuze
