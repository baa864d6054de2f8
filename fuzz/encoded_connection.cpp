#include "fuzz/FuzzTarget.h"

#include "dataserver/layered/SyncClientFileChannel.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/LookupTStr.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordata/SQLRelation.h"
#include "platform/cordatamodel/DataConnectionAttrs.h"
#include "platform/cordatamodel/DataSourceException.h"

namespace {

// The refusal of a text without the element: type 4 with the fixed text, quoting nothing of it.
void CheckRefusal(const DataSourceException &error, uint32_t textId, const char *what)
{
    CorFuzz::Check(error.GetType() == 4, what);
    CorFuzz::Check(error.GetConcatenatedMessages() == LookupTStr(textId), what);
}

} // namespace

// A connection or relation handed over with a query (a document whose root holds the element) is
// decoded or refused with the channel's fixed type-4 texts (the relation parser's own refusals,
// types 4 and 14, pass through). A decoded connection keeps every attribute of the element and is
// always named "rqs-connection".
COR_FUZZ_TARGET(encoded_connection)
{
    const TString text = TString::fromUtf8(std::string(CorFuzz::Bytes(data, size)));
    try {
        const AttributeMap attributes = LayeredProtocolNs::SyncClientFileChannel::DecodeConnection(text);
        CorFuzz::Check(attributes.at(DataConnectionAttrs::attrName) == u"rqs-connection", "the name is not replaced");
        DOM document;
        CorFuzz::Check(document.SetFromXMLString(text), "a decoded connection does not parse");
        const DOMElement *element = document.GetDocumentElement()->GetChild(TString(XMLTokens::tagConnection));
        CorFuzz::Check(element != nullptr, "a connection was decoded without its element");
        for (const auto &[key, value] : element->GetAttributes())
            CorFuzz::Check(key == DataConnectionAttrs::attrName || attributes.at(key) == value,
                "an attribute of the element was lost or changed");
    } catch (const DataSourceException &error) {
        CheckRefusal(error, 583684686, "a refused connection is not the fixed type-4 refusal");
    }
    try {
        const RefCntPtr<SQLRelation> relation = LayeredProtocolNs::SyncClientFileChannel::DecodeRelation(text);
        CorFuzz::Check(relation.get() != nullptr, "no relation and no refusal");
    } catch (const DataSourceException &error) {
        if (error.GetConcatenatedMessages() == LookupTStr(1799228004))
            CheckRefusal(error, 1799228004, "a missing relation is refused with another type");
        else
            CorFuzz::Check(error.GetType() == 4 || error.GetType() == 14, "a refused relation is of another type");
    }
}
