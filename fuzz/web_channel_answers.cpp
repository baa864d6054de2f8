#include "fuzz/FuzzTarget.h"

#include "dataserver/layered/WebChannel.h"
#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLTokens.h"
#include "platform/cordatamodel/DataSourceExceptionTypes.h"
#include "platform/cordatamodel/FederatedDataSourceException.h"

// A remote data server's answer is read for its exception: a document without one passes, one with
// one raises the federated exception and nothing else, never of type 4 (servers' ordinary failures
// arrive as type 1, which the layered protocol retries), with one failed connection per child of
// its connections element.
COR_FUZZ_TARGET(web_channel_answers)
{
    DOM document;
    if (!document.SetFromXMLBytes(CorFuzz::Bytes(data, size)))
        return;
    const DOMElement *exception = document.GetElement(XMLTokens::tagException);
    try {
        LayeredProtocolNs::WebChannel::ThrowServerError(document);
    } catch (const FederatedDataSourceException &raised) {
        CorFuzz::Check(exception != nullptr, "an answer without an exception raised one");
        CorFuzz::Check(raised.GetType() != DataSourceExceptionTypes::kGeneral, "a type 4 was not raised as 1");
        const DOMElement *connections = exception->GetElement(TString(u"connections"), 1000);
        const size_t expected = connections ? connections->GetChildCount() : 0;
        CorFuzz::Check(raised.GetFailedConnectionsException().size() == expected,
            "the failed connections differ from the connections element's children");
        return;
    }
    CorFuzz::Check(exception == nullptr, "an exception element was not raised");
}
