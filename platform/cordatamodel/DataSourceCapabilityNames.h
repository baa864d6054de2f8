#pragma once

#include "platform/corsys/TString.h"

#include <map>

// The names under which data sources and customisation files state capabilities
// ("CAP_QUERY_SORT_BY"); the numbers are the platform's DataSourceCapability enumeration. The
// names travel in stored definitions and in metadata, so each lives once, in the table.
class DataSourceCapabilityNames
{
public:
    static const DataSourceCapabilityNames *Singleton();

    bool HasName(int capability) const;
    // Empty for a capability without a name.
    TString GetName(int capability) const;
    // -1 for a name that is no capability's.
    int GetCapability(const TString &name) const;

private:
    DataSourceCapabilityNames();

    std::map<int, TString> m_names;
    std::map<TString, int> m_capabilities;
};
