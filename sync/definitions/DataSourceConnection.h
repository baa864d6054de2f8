#pragma once

#include "platform/cordata/AttributeMap.h"
#include "platform/corsys/TString.h"
#include "sync/config/DataConnectionID.h"
#include "sync/definitions/ConnectionHelpers.h"

#include <atomic>

class DOMElement;

namespace VizoRuze {

// One connection of a data source definition: the top connection of a plain definition (no
// identity), or one named connection of a federated one.
class DataSourceConnection
{
public:
    // Named: the identity comes from the named-connection element and the class and attributes from
    // its first connection child (both empty without one). Unnamed: all from the element itself.
    DataSourceConnection(const TString &dataSourceUri, const DOMElement &element, bool named);
    virtual ~DataSourceConnection();
    DataSourceConnection(const DataSourceConnection &) = delete;
    DataSourceConnection &operator=(const DataSourceConnection &) = delete;

    const TString &GetDataSourceUri() const { return m_uri; }
    const DataConnectionID &GetConnectionId() const { return m_id; }
    const TString &GetClass() const { return m_class; }
    // The name the connector registry gives the class; the class itself when no connector
    // describes it.
    TString GetClassDisplayName() const;
    const AttributeMap &GetAttributes() const { return m_attributes; }

    // Computes the set afresh (secure storage is asked again) and keeps it.
    DataSourceAuthenticationFlags GetAuthenticationFlags();
    // Computes the set only while none is kept.
    bool IsFileBased();

private:
    TString m_uri;
    bool m_named;
    DataConnectionID m_id;
    TString m_class;
    AttributeMap m_attributes;
    // The window's thread and the refresh thread both ask.
    std::atomic<DataSourceAuthenticationFlags> m_flags{0};
};

} // namespace VizoRuze
