#pragma once

#include "platform/cordata/SQLConnection.h"

// The SAP HANA connection as its configuration, writer and parser use it: whether a table is an
// analytic view, the variables (input parameters) of a table, and the variables the connection
// holds. Only tables under "_SYS_BIC" can be analytic views; examining those and reading a table's
// variables comes with the HANA connector, and until then an analytic view is refused clearly
// (type 5) and a table has no variables.
class HanaConnection : public SQLConnection
{
public:
    explicit HanaConnection(const AttributeMap &attributes);
    HanaConnection(const HanaConnection &other);

    // 1 for an analytic view. The variables are DataConnection::EnumerateVariables's.
    virtual int CheckAnalyticView(const QualifiedName &table);

    // A new collection of the held variables whose relation name (XMLTokens::attrDBVarRelationName)
    // is the alias of a table or query the connection's relation reads; null when it holds none.
    virtual DBVariablesRef GetVariablesForRelation() const;
    // Holds the collection, and its text in DataConnectionAttrs::attrDatabaseVariables (no
    // attribute for none).
    void SetVariables(DBVariablesRef variables) override;

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
};
