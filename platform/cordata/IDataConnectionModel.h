#pragma once

#include "platform/cordata/AttributeMap.h"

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
};
