#pragma once

#include "platform/corcore/QualifiedName.h"

#include <set>

// Makes names for the columns a rewrite adds, unlike every name in use and at most the maximum
// length long (the limit of the identifiers a connection takes).
class QueryIdentifierFactory
{
public:
    QueryIdentifierFactory(std::set<FieldName> namesInUse, size_t maxLength);

    // The base itself when it is free and short enough, else the base shortened with "_<n>" after it.
    FieldName MakeIdentifier(const TString &base);

private:
    std::set<FieldName> m_namesInUse;
    size_t m_maxLength;
};
