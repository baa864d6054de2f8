#include "fuzz/FuzzTarget.h"

#include "platform/corcore/DOM.h"
#include "platform/corcore/XMLFormatter.h"
#include "platform/cordatamodel/DataSourceException.h"
#include "platform/corquery/LogicalQueryXML.h"

#include <optional>

namespace {

TString Write(const LogicalQuery::LogicalQuery &query)
{
    XMLStringFormatter formatter{TString(), TString()};
    LogicalQuery::QueryFormatter(formatter).Format(query);
    return formatter.GetOutput();
}

} // namespace

// A logical-query document is read or refused as a query that cannot be compiled (type 14,
// nothing else), and what is read writes and reads back to the same text, which a rebuild of its
// operators keeps (its user attributes too).
COR_FUZZ_TARGET(logical_query)
{
    DOM document;
    if (!document.SetFromXMLBytes(CorFuzz::Bytes(data, size)) || !document.GetDocumentElement())
        return;
    std::optional<LogicalQuery::LogicalQuery> query;
    try {
        query.emplace(LogicalQuery::QueryParser::Parse(*document.GetDocumentElement()));
    } catch (const DataSourceException &error) {
        CorFuzz::Check(error.GetType() == 14, "a refused logical query is not of type 14");
        return;
    }
    TString written;
    try {
        written = Write(*query);
    } catch (const CorvaneException &error) {
        CorFuzz::Fail("a logical query that was read cannot be written: " + error.GetConcatenatedMessages().toUtf8());
    }
    std::optional<LogicalQuery::LogicalQuery> reread;
    try {
        reread.emplace(LogicalQuery::QueryParser::ParseText(written));
    } catch (const CorvaneException &error) {
        CorFuzz::Fail("the written logical query does not read back: " + error.GetConcatenatedMessages().toUtf8());
    }
    CorFuzz::Check(Write(*reread) == written, "the logical query read back writes another text");
    const LogicalQuery::LogicalQuery clone =
        reread->WithQuery(LogicalQuery::LogicalOpClonerImpl()(*reread->GetQuery()));
    CorFuzz::Check(Write(clone) == written, "the clone writes another text");
}
