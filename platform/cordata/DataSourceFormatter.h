#pragma once

#include "platform/corsys/TString.h"

class DataSource;
class NamespaceEditor;
class SQLRelation;
class XMLDomFormatter;
class XMLOutputContext;

// Writes a data source as the definition document DataSourceParser reads: the datasource element
// named after it at the context's document version, its connection (a federated one over its
// named connections) with the relation, its fields, filters and extract, and the parameters of the
// namespace's parameters data source that its calculations name, as its dependencies. Connections
// are written through DataConnectionFormatter, so no secret attribute reaches the document.
class DataSourceFormatter
{
public:
    DataSourceFormatter(const NamespaceEditor &names, XMLDomFormatter &output, const XMLOutputContext &context);

    // The datasource element as the document element of the formatter's document.
    void OutputDataSourceFile(const DataSource &dataSource);
    void OutputDataSource(const DataSource &dataSource);

private:
    void OutputRelation(const SQLRelation &relation);
    void OutputDependencies(const DataSource &dataSource);

    const NamespaceEditor &m_names;
    XMLDomFormatter &m_output;
    const XMLOutputContext &m_context;
};
