#pragma once

#include "platform/corsys/TString.h"

namespace VizoRuze {

class DataConnectionID;

// How the sync core asks whether a data source's credentials are in secure storage. The client hub
// holds it: the data source handler installs the real one, tests one of their own. A missing record
// answers false; nothing is created.
class ICredentialLookup
{
public:
    virtual ~ICredentialLookup() = default;

    // The credentials stored for the data source itself.
    virtual bool HasDataSourceCredentials(const TString &dataSourceUri) = 0;
    // The credentials stored for one named connection of the data source.
    virtual bool HasConnectionCredentials(const TString &dataSourceUri, const DataConnectionID &connection) = 0;
};

} // namespace VizoRuze
