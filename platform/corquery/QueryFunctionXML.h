#pragma once

#include "platform/corquery/QueryFunction.h"

class DOMElement;
class XMLFormatter;

// The XML form of query functions, as clients send them to the data server:
//
//   <query-function type="topn" count="10">
//     <user-attribute name="query-caching" value="1"/>
//     <order-by ascending="false"><expression kind="field" name="[amount]"/></order-by>
//     <query-function type="table" name="[public].[orders]"/>
//   </query-function>
//
// Inputs are the nested query-function elements, in order (left, then right, of a join). Kinds
// the data server does not compile (pivot, over, remote, with, runquery) are refused as type 14
// both ways, as is every malformed document; the refusal's text begins "Invalid Query".
//
// Literals always carry their value types, and rows given inline their columns' records, so that
// the reader rebuilds each value with its type.
class QueryFunctionFormatter
{
public:
    // omitUserAttributes: the user attributes (query caching, prompt answers) are left out, for a
    // text that only shows the query's shape. withTop0Queries: rows given inline keep the top-0
    // query that defines them.
    explicit QueryFunctionFormatter(
        XMLFormatter &formatter, bool omitUserAttributes = false, bool withTop0Queries = true)
        : m_formatter(formatter), m_omitUserAttributes(omitUserAttributes), m_withTop0Queries(withTop0Queries)
    { }
    void Format(const QueryFunction &function);

private:
    XMLFormatter &m_formatter;
    bool m_omitUserAttributes;
    bool m_withTop0Queries;
};

class QueryFunctionParser
{
public:
    static constexpr const char16_t *tagUserAttribute = u"user-attribute";
    static constexpr const char16_t *tagWithQuery = u"with-query";
    static constexpr const char16_t *attrRestrictType = u"restrict-type";

    // Reads the query-function element.
    static QueryFunctionRef Parse(const DOMElement &element);
    // Reads a document whose element is a query function; a document that is not well-formed is
    // refused with the XML reader's errors stacked.
    static QueryFunctionRef ParseText(const TString &text);
};
