#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordatamodel/DatabaseVariables.h"

#include <set>

class VersionNumber;

// What formatters, parsers and validators read of a connection.
class IDataConnectionModel
{
public:
    virtual ~IDataConnectionModel() = default;

    virtual const AttributeMap &GetConnectionAttributes() const = 0;
    // Empty when the attribute is not set.
    virtual TString GetConnectionAttribute(const TString &name) const = 0;
    // The connection class ("class" attribute).
    virtual TString GetClass() const = 0;
    // The connection's name in its data source ("name" attribute).
    virtual TString GetName() const = 0;
    // The server the connection names, else its database or file.
    virtual TString GetServerName() const = 0;
    // The connection's database variables; null when it has none.
    virtual const DBVariablesRef &GetVariables() const = 0;
    // The aggregations (as the platform numbers them) the connection's server supports.
    virtual const std::set<int> &GetSupportedAggTypes() const = 0;
    // The connection reaches a published data source through the layered protocol.
    virtual bool IsLayered() const = 0;
    // The connection is the root of a federated data source.
    virtual bool IsAFederatedSQLConnection() const = 0;
    // The query version the connection's channel accepts; 0.0.0 for other connections.
    virtual const VersionNumber &GetQueryVersion() const = 0;
};
