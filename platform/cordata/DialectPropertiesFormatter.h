#pragma once

#include "platform/cordata/GenericODBCDialect.h"

class DOMElement;
class XMLFormatter;

// The XML form of an ODBC-family dialect's properties record, carried in data source descriptions
// from the data server to its clients. Every scalar is an attribute, every container that holds
// anything a <set> of its values separated by blanks (a pair "first:second"):
//
//   <odbc-dialect identifier-quote="&quot;" dbms-name="PostgreSQL" dbms-version="15.4"
//       driver-name="psqlodbcw.so" driver-version="13.02" max-identifier-length="63"
//       supports-schemas="true" supports-catalogs="false" lead-code="1" lead-flag="true"
//       spare-text="" identifier-chars="_AB..." flag1="true" flag2="false" flag3="false"
//       flag4="false" top-style="2">
//     <function name="UPPER"/>
//     <set name="supported-aggregations" values="0 1 2"/>
//     <set name="type-conversions" values="2:3 3:2"/>
//   </odbc-dialect>
//
// Definitions written before the record had its builder's fields lack those attributes and sets;
// they read as empty, 0 and false.
class DialectPropertiesFormatter
{
public:
    static constexpr const char16_t *tagDialect = u"odbc-dialect";

    static void OutputProperties(XMLFormatter &formatter, const GenericODBC::DialectProperties &properties);
};

// A malformed element is refused (DataSourceException, type 4, naming what is wrong): a number
// outside its field's range, a set the record does not have or one given twice.
class DialectPropertiesParser
{
public:
    explicit DialectPropertiesParser(const DOMElement &element);
    const GenericODBC::DialectProperties &GetProperties() const { return m_properties; }

private:
    GenericODBC::DialectProperties m_properties;
};
