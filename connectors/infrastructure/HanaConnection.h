#pragma once

#include "platform/cordata/SQLConnection.h"

// The SAP HANA connection as its configuration uses it: whether a table is an analytic view, and
// the variables (input parameters) of a table. Only tables under "_SYS_BIC" can be analytic views;
// examining those and reading variables comes with the HANA connector, and until then an analytic
// view is refused clearly (type 5) and a table has no variables.
class HanaConnection : public SQLConnection
{
public:
    explicit HanaConnection(const AttributeMap &attributes);
    HanaConnection(const HanaConnection &other);

    // 1 for an analytic view. The variables are DataConnection::EnumerateVariables's.
    virtual int CheckAnalyticView(const QualifiedName &table);

protected:
    RefCntPtr<DataConnection> CloneImpl() const override;
};
