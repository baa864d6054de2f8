#pragma once

#include "platform/corsys/TString.h"

#include <unordered_map>

// A connection's attributes: keys from DataConnectionAttrs and the connectors' constants classes.
using AttributeMap = std::unordered_map<TString, TString>;

// The value of an attribute, or an empty text when it is not set.
inline TString LookupString(const AttributeMap &attributes, const TString &name)
{
    const auto found = attributes.find(name);
    return found == attributes.end() ? TString() : found->second;
}
