#pragma once

#include "platform/cordata/GenericODBCDialect.h"

class DOMElement;
class XMLFormatter;

// The XML form of a generic ODBC driver's dialect properties, carried in data source descriptions
// from the data server to its clients:
//
//   <odbc-dialect identifier-quote="&quot;" dbms-name="PostgreSQL" dbms-version="15.4"
//       driver-name="psqlodbcw.so" driver-version="13.02" max-identifier-length="63"
//       supports-schemas="true" supports-catalogs="false">
//     <function name="UPPER"/>
//   </odbc-dialect>
class DialectPropertiesFormatter
{
public:
    static constexpr const char16_t *tagDialect = u"odbc-dialect";

    static void OutputProperties(XMLFormatter &formatter, const GenericODBC::DialectProperties &properties);
};

// A malformed element is refused (DataSourceException, type 4, naming what is wrong).
class DialectPropertiesParser
{
public:
    explicit DialectPropertiesParser(const DOMElement &element);
    const GenericODBC::DialectProperties &GetProperties() const { return m_properties; }

private:
    GenericODBC::DialectProperties m_properties;
};
