#pragma once

#include "platform/corcore/XMLFormatter.h"
#include "platform/corquery/LogicalQueryXML.h"
#include "platform/corquery/QueryFunctionXML.h"

namespace CorTest {

// A layered query document: the query written without indentation inside <sqllayered>, as a layered
// connection sends it to the data server.
inline TString LayeredDocument(const LogicalQuery::LogicalQuery &query)
{
    XMLStringFormatter formatter{TString(), TString()};
    LogicalQuery::QueryFormatter(formatter).Format(query);
    return TString(u"<sqllayered>") + formatter.GetOutput() + TString(u"</sqllayered>");
}

inline TString LayeredDocument(const QueryFunction &function)
{
    XMLStringFormatter formatter{TString(), TString()};
    QueryFunctionFormatter(formatter).Format(function);
    return TString(u"<sqllayered>") + formatter.GetOutput() + TString(u"</sqllayered>");
}

} // namespace CorTest
