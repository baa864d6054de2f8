#pragma once

#include "platform/corquery/LogicalQuery.h"

class DOMElement;
class XMLFormatter;

namespace LogicalQuery {

// The XML form of logical queries:
//
//   <logical-query include-empty="false">
//     <user-attribute name="layered-dbvariables" value="..."/>
//     <field name="[total]"/>
//     <op type="aggregate">
//       <measure name="[total]"><expression kind="call" name="SUM">...</expression></measure>
//       <op type="relation" name="[sqlproxy]"/>
//     </op>
//   </logical-query>
//
// Inputs are the nested op elements, in order. A user attribute's name appears once. Kinds the data server does not
// compile (unpivot, domain, densify) are refused as type 14 both ways, as is every malformed document; the refusal's
// text begins "Invalid Query".
class QueryFormatter
{
public:
    static constexpr const char16_t *tagOp = u"op";

    explicit QueryFormatter(XMLFormatter &formatter) : m_formatter(formatter) { }
    // The whole logical-query element.
    void Format(const LogicalQuery &query);
    // One operator tree.
    void FormatOp(const LogicalOp &op);

private:
    XMLFormatter &m_formatter;
};

class QueryParser
{
public:
    // Reads the logical-query element.
    static LogicalQuery Parse(const DOMElement &element);
    // Reads a document whose element is a logical query; a document that is not well-formed is
    // refused with the XML reader's errors stacked.
    static LogicalQuery ParseText(const TString &text);
};

} // namespace LogicalQuery
