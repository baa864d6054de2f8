#pragma once

#include "platform/cordata/SQLRelation.h"

class DOMElement;
class XMLDomFormatter;
class XMLFormatter;

// The relation element of data source definitions and of the encoded relations the data server
// is sent:
//
//   <relation type="join" join="inner">
//     <relation type="table" name="orders" connection="pg" table="[public].[orders]">
//       <column name="id"/>
//     </relation>
//     <relation type="text" name="q" connection="pg">SELECT 1</relation>
//   </relation>
class SQLRelationFormatter
{
public:
    static constexpr const char16_t *attrTable = u"table";
    static constexpr const char16_t *attrConnection = u"connection";
    static constexpr const char16_t *attrJoin = u"join";
    static constexpr const char16_t *valueTable = u"table";
    static constexpr const char16_t *valueText = u"text";
    static constexpr const char16_t *valueJoin = u"join";

    // Without columns, a table's column list (connection metadata) is left out.
    explicit SQLRelationFormatter(XMLFormatter &formatter, bool columns = true)
        : m_formatter(&formatter), m_columns(columns)
    { }
    explicit SQLRelationFormatter(XMLDomFormatter &formatter, bool columns = true)
        : m_domFormatter(&formatter), m_columns(columns)
    { }
    // Writes the relation as the parser reads it: its kind, table, query and connection as the
    // relation holds them, its other attributes as they are.
    void OutputRelation(const SQLRelation &relation);

private:
    XMLFormatter *m_formatter = nullptr;
    XMLDomFormatter *m_domFormatter = nullptr;
    bool m_columns;
};

// Reads a relation element. Tables, queries in the connection's SQL and joins of them are read; a
// malformed element is a DataSourceException of type 4 saying what is wrong, a relation of
// another kind (stored procedures, unions, pivots and the like) one of type 14 naming the kind.
class SQLRelationParser
{
public:
    RefCntPtr<SQLRelation> BuildRelation(const DOMElement &element) const;

private:
    RefCntPtr<SQLRelation> Build(const DOMElement &element, int depth) const;
};
