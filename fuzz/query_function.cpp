#include "fuzz/FuzzTarget.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/QueryFunctionXML.h"

namespace {

TString Write(const QueryFunction &function)
{
    XMLStringFormatter formatter{TString(), TString()};
    QueryFunctionFormatter(formatter).Format(function);
    return formatter.GetOutput();
}

} // namespace

// A query-function document from a client is read or refused as a query that cannot be compiled
// (type 14, nothing else), and what is read writes and reads back to the same text.
COR_FUZZ_TARGET(query_function)
{
    DOM document;
    if (!document.SetFromXMLBytes(CorFuzz::Bytes(data, size)) || !document.GetDocumentElement())
        return;
    QueryFunctionRef function;
    try {
        function = QueryFunctionParser::Parse(*document.GetDocumentElement());
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 14, "a refused query function is not of type 14");
        return;
    }
    TString written;
    try {
        written = Write(*function);
    } catch (const CorvaneException &error) {
        CorFuzz::Fail("a query function that was read cannot be written: " + error.GetConcatenatedMessages().toUtf8());
    }
    QueryFunctionRef reread;
    try {
        reread = QueryFunctionParser::ParseText(written);
    } catch (const CorvaneException &error) {
        CorFuzz::Fail("the written query function does not read back: " + error.GetConcatenatedMessages().toUtf8());
    }
    CorFuzz::Check(Write(*reread) == written, "the query function read back writes another text");
    CorFuzz::Check(Write(*QueryFunctionCloner()(*reread)) == written, "the clone writes another text");
}
