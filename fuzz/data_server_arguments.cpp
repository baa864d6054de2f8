#include "fuzz/FuzzTarget.h"

#include "dataserver/server/DataServer.h"
#include "platform/corcore/Base64.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/PackStrings.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/corsys/CorvaneException.h"

#include <stdexcept>

// The data server's request arguments and its answers, by the first byte:
// 0: a "-binary" argument's Base64 text: an accepted text is the one Base64Encode writes for its
//    bytes; a refusal is a CorvaneException.
// 1: a packed logging context: an accepted text is the one PackStrings writes for its texts; a
//    refusal is std::invalid_argument.
// 2: a request (NUL-separated names and values): the binary and XML arguments are read from their
//    inline forms only (no upload folder is registered, so a "-file" path is never opened) or
//    refused with the handler's missing text.
// 3: a text written as an answer's attribute and content: after EscapeAnswer and the live-query
//    frame's swap of double quotes for apostrophes and dropped line breaks, it reads back the same.
COR_FUZZ_TARGET(data_server_arguments)
{
    if (size == 0)
        return;
    const uint8_t mode = data[0] % 4;
    ++data;
    --size;
    if (mode == 0) {
        const TString text = CorFuzz::Utf8Text(data, size);
        std::vector<uint8_t> bytes;
        try {
            bytes = Base64Decode(text);
        } catch (const CorvaneException &) {
            return;
        }
        CorFuzz::Check(Base64Encode(bytes).front() == text, "an accepted Base64 text is not what its bytes encode to");
        return;
    }
    if (mode == 1) {
        const TString packed = CorFuzz::Utf16Text(data, size);
        std::vector<TString> texts;
        try {
            texts = corvane::db::UnpackStrings(packed);
        } catch (const std::invalid_argument &) {
            return;
        }
        CorFuzz::Check(corvane::db::PackStrings(texts) == packed, "accepted packed strings pack to another text");
        return;
    }
    if (mode == 2) {
        const std::vector<std::string_view> parts = CorFuzz::SplitAtNul(data, size);
        AttributeMap request;
        for (size_t index = 0; index + 1 < parts.size(); index += 2)
            request[TString::fromUtf8(std::string(parts[index]))] = TString::fromUtf8(std::string(parts[index + 1]));
        const auto binary = request.find(TString(u"data-binary"));
        std::vector<uint8_t> bytes;
        try {
            DataServer::GetRequestArgument(request, TString(u"data"), bytes, "Missing Data File");
            CorFuzz::Check(binary != request.end() && bytes == Base64Decode(binary->second),
                "a binary argument came from elsewhere than its Base64 form");
        } catch (const std::invalid_argument &missing) {
            CorFuzz::Check(binary == request.end() && std::string(missing.what()) == "Missing Data File",
                "a binary argument was refused with another text");
        } catch (const CorvaneException &) {
            CorFuzz::Check(binary != request.end(), "a binary argument without Base64 failed to decode");
        }
        const auto inlineQuery = request.find(TString(u"query"));
        try {
            const TString query = DataServer::GetRequestXMLArgument(request, TString(u"query"), "Missing Query");
            CorFuzz::Check(inlineQuery != request.end() && query == inlineQuery->second,
                "an XML argument came from elsewhere than its inline form");
        } catch (const std::invalid_argument &) {
            CorFuzz::Check(inlineQuery == request.end(), "an inline XML argument was refused");
        }
        DataServer::GetLowestQueryTimestamp(request);
        return;
    }
    const TString text = CorFuzz::Utf16Text(data, size);
    TString answer;
    try {
        XMLStringFormatter formatter;
        formatter.OutputHeader();
        formatter.OutputContentTag(TString(u"result"), {{TString(u"v"), text}}, text);
        answer = formatter.GetOutput();
    } catch (const CorvaneException &) {
        return;
    }
    TString framed;
    for (const char16_t unit : DataServer::EscapeAnswer(answer)) {
        if (unit != u'\n' && unit != u'\r')
            framed.push_back(unit == u'"' ? u'\'' : unit);
    }
    DOM document;
    CorFuzz::Check(document.SetFromXMLString(framed) && !document.HasErrors(), "a framed answer does not read back");
    const DOMElement *root = document.GetDocumentElement();
    CorFuzz::Check(root && root->GetAttribute(TString(u"v")) == text, "a framed answer's attribute changed");
    CorFuzz::Check(root->GetText() == text, "a framed answer's text changed");
}
