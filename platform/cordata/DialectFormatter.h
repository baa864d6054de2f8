#pragma once

#include "platform/cordata/BaseDialect.h"

#include <memory>
#include <set>
#include <vector>

class DataConnection;
class DOMElement;
class XMLFormatter;

// The XML form of the dialects a data source's queries are checked and written with, as the data
// server describes its data sources from protocol version 1.3.0 on:
//
//   <dialect-definition>
//     <dialect role="primary" class="postgres" version="15.4"/>
//     <dialect role="secondary" class="genericodbc" version="3.5" text="...">
//       <odbc-dialect .../>
//     </dialect>
//   </dialect-definition>
//
// A dialect is named by its class and version and found again through the registered classes; a
// generic ODBC dialect carries its detected properties.
class DialectFormatter
{
public:
    static constexpr const char16_t *tagDialectDefinition = u"dialect-definition";
    static constexpr const char16_t *tagDialect = u"dialect";
    static constexpr const char16_t *attrRole = u"role";
    static constexpr const char16_t *attrText = u"text";
    static constexpr const char16_t *valuePrimary = u"primary";
    static constexpr const char16_t *valueSecondary = u"secondary";

    explicit DialectFormatter(XMLFormatter &formatter) : m_formatter(formatter) { }
    void Format(const BaseDialect &primary, const std::set<const BaseDialect *> *secondaries = nullptr);
    // The connection's dialect; a federated connection's leaves give the secondary dialects.
    void Format(const DataConnection &connection);

private:
    XMLFormatter &m_formatter;
};

// Reads a dialect-definition element. A malformed element is refused (DataSourceException, type 4),
// a class and version no registered class answers (type 3).
class DialectParser
{
public:
    explicit DialectParser(const DOMElement &element);

    const BaseDialect *GetPrimaryDialect() const { return m_primary; }
    const std::set<const BaseDialect *> &GetSecondaryDialects() const { return m_secondaries; }
    // The dialects this parser made (generic ODBC ones); they live as long as a copy of these does.
    const std::vector<std::shared_ptr<const BaseDialect>> &GetDialectRefs() const { return m_dialectRefs; }

private:
    const BaseDialect *ReadDialect(const DOMElement &element);

    const BaseDialect *m_primary = nullptr;
    std::set<const BaseDialect *> m_secondaries;
    std::vector<std::shared_ptr<const BaseDialect>> m_dialectRefs;
};
