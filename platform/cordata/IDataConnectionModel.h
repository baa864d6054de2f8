#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/cordatamodel/DatabaseVariables.h"
#include "platform/corsys/RefCntObject.h"

#include <set>

class Collation;
class QueryExpression;
class FieldName;
class VersionNumber;

// What formatters, parsers and validators read of a connection.
class IDataConnectionModel
{
public:
    virtual ~IDataConnectionModel() = default;

    virtual const AttributeMap &GetConnectionAttributes() const = 0;
    // A copy of the attributes (with includeSecrets false, secret values masked): what a writer
    // changes instead of the connection.
    virtual AttributeMap GetConnectionInfo(bool includeSecrets = true) const = 0;
    // Empty when the attribute is not set.
    virtual TString GetConnectionAttribute(const TString &name) const = 0;
    // The connection class ("class" attribute).
    virtual TString GetClass() const = 0;
    // The connection's name in its data source ("name" attribute).
    virtual TString GetName() const = 0;
    // The server the connection names, else its database or file.
    virtual TString GetServerName() const = 0;
    // The database the connection names (its database attribute); empty when none.
    virtual TString GetCatalogName() const = 0;
    // The server's own version text; empty when not connected.
    virtual TString GetServerVersionString() const = 0;
    // The connection reads its data through SQL (an SQLConnection).
    virtual bool IsASQLConnection() const = 0;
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
    // Its tables and columns can be read now.
    virtual bool HasUsableSchema() const = 0;
    // Whether a comparison of two texts of the field takes the right one's collation rather than
    // the left one's; the left one's unless the class knows better.
    virtual bool PreferRightCollation(const Collation &, const Collation &, const FieldName &) const { return false; }
    // The expression brought into the collation, as the server converts text between character
    // sets; the expression itself by default.
    virtual RefCntPtr<const QueryExpression> CollateQueryExpr(
        RefCntPtr<const QueryExpression> expression, const Collation &collation) const;
};
